// The material thumbnails: "thumb.jpg" of each texture set, decoded once a run on a background
// thread and kept as GUI textures named "thumb-<set>". Asking never waits for a decode: until a
// set's picture is in, its materials show their flat colour.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velbase/document/doc.h"
#include "velmark/app/background_task.h"
#include "velmark/renderer/scene_data.h"

namespace velmark::material_ui {

struct Thumbnail {
    unsigned texture = 0; // the GUI texture
    std::string name;     // "thumb-<set>"
    std::uint32_t width = 0, height = 0;
    bool operator==(const Thumbnail &) const = default;
};

// One set's decode: the RGBA picture, or the one-line reason it has none.
struct DecodedThumb {
    std::string set;
    std::optional<renderer::MipImage> image;
    std::string notice; // empty with a picture
};

// Reads and decodes "materials/<set>/thumb.jpg" under the assets folder; no GUI, no GL.
DecodedThumb decode_thumbnail(const std::optional<std::filesystem::path> &assets,
                              std::string_view set);

// Makes the GUI texture of a decoded picture; 0 when it cannot.
using ThumbUploader = std::function<unsigned(const renderer::MipImage &)>;

class ThumbnailCache {
  public:
    // Sets decoded by one background task: small enough that thumbnails come in a few at a time.
    static constexpr std::size_t batch_size = 24;

    // The set's thumbnail when loaded; none while it waits (it is queued) or after a failure.
    std::optional<Thumbnail> find(std::string_view set);
    // Queues every textured material's set that is neither loaded nor waiting.
    void request(std::span<const velbase::MaterialDef> materials);
    // Once per frame on the GUI thread: makes the textures of a finished batch and starts the
    // next one. Gives how many entries it added.
    std::size_t pump(const ThumbUploader &upload);
    // Sets queued or being decoded.
    std::size_t waiting();
    // The reason a set has no thumbnail, once its load failed.
    std::optional<std::string> notice(std::string_view set);
    // Forgets every texture: the context that held them is gone. A running decode is awaited.
    void forget();

  private:
    void queue_locked(const std::string &set);

    std::mutex mutex_;
    std::map<std::string, std::optional<Thumbnail>, std::less<>> entries_;
    std::map<std::string, std::string, std::less<>> notices_;
    std::deque<std::string> queue_;
    std::set<std::string, std::less<>> waiting_; // queued or in the running batch
    app::BackgroundTask<std::vector<DecodedThumb>> task_;
};

// The process-wide cache the picker draws from.
ThumbnailCache &thumbnail_cache();

} // namespace velmark::material_ui
