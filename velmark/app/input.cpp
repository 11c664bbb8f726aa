// Questions asked of one frame's input record.
#include "velmark/app/input.h"

namespace velmark::app {

bool key_pressed(const InputRecord &input, int k) {
    for (const KeyPress &p : input.keys)
        if (p.key == k && !p.consumed)
            return true;
    return false;
}

bool key_held(const InputRecord &input, int k) {
    for (int h : input.keys_held)
        if (h == k)
            return true;
    return false;
}

bool take_ctrl_shortcut(InputRecord &input, int k, bool shift) {
    bool found = false;
    for (KeyPress &p : input.keys) {
        if (p.consumed || p.key != k || !(p.mods & mods::Ctrl))
            continue;
        if (shift && !(p.mods & mods::Shift))
            continue;
        p.consumed = true;
        found = true;
    }
    return found;
}

bool take_plain_key(InputRecord &input, int k) {
    bool found = false;
    for (KeyPress &p : input.keys) {
        if (p.consumed || p.key != k || (p.mods & (mods::Ctrl | mods::Super)))
            continue;
        p.consumed = true;
        found = true;
    }
    return found;
}

bool clicked(const InputRecord &input, int button) {
    for (const Click &c : input.clicks)
        if (c.button == button)
            return true;
    return false;
}

bool double_clicked(const InputRecord &input, int button) {
    for (const Click &c : input.clicks)
        if (c.button == button && c.count >= 2)
            return true;
    return false;
}

} // namespace velmark::app
