// Validates GLB files with the Khronos glTF validator: prints every error and warning and exits
// with status 1 when any file has one (2 when the validator itself cannot run).
'use strict';
const fs = require('fs');
const path = require('path');

let validator;
try {
  validator = require(path.join(__dirname, 'node_modules', 'gltf-validator'));
} catch (e) {
  console.error('gltf-validator is not installed: run scripts/install-deps');
  process.exit(2);
}

async function main(files) {
  let faults = 0;
  for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: path.basename(file),
      format: 'glb',
      maxIssues: 100,
    });
    const bad = report.issues.messages.filter((m) => m.severity <= 1);
    for (const m of bad)
      console.log(`${file}: ${m.severity === 0 ? 'error' : 'warning'} ${m.code} at ${m.pointer || '-'}: ${m.message}`);
    console.log(`${file}: ${report.issues.numErrors} errors, ${report.issues.numWarnings} warnings, ` +
                `${report.issues.numInfos} infos, ${report.issues.numHints} hints`);
    faults += bad.length;
  }
  process.exit(faults > 0 ? 1 : 0);
}

main(process.argv.slice(2)).catch((e) => {
  console.error(e);
  process.exit(2);
});
