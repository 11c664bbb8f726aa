/*
 * Loads texture-set thumbnails in the background and hands them out as GUI textures. Lookups and
 * requests queue set names; pump gives them in batches to a background task that decodes the
 * files, and a later pump turns the finished pictures into textures or records a notice. One mutex
 * guards the queue, the entries and the notices, while the task works on its own copies and never
 * takes the lock. Nothing is started or collected unless pump keeps being called.
 */
#include "velmark/kit/material_thumbs.h"

#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "velmark/app/log.h"
#include "velmark/view3d/textures.h"

namespace velmark::material_ui {

namespace fs = std::filesystem;

DecodedThumb decode_thumbnail(const std::optional<fs::path> &assets, std::string_view set) {
    DecodedThumb out{std::string(set), std::nullopt, {}};
    // Checked first because the name becomes part of a path below, so it has to be a plain folder
    // name.
    if (!textures::is_texture_set_name(set)) {
        out.notice = "no thumbnail: the texture set's name is not a folder name";
        return out;
    }
    if (!assets) {
        out.notice = fmt::format("no thumbnail for {}: no assets folder was found", set);
        return out;
    }
    const fs::path file = *assets / "materials" / std::string(set) / "thumb.jpg";
    // With an error code, a failed file query reads as a missing file instead of throwing on the
    // background thread.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        out.notice = fmt::format("no thumbnail for {}: {} is missing", set, file.string());
        return out;
    }
    out.image = textures::read_jpeg_rgba(file);
    if (!out.image)
        out.notice = fmt::format("no thumbnail for {}: {} is not a readable JPEG picture", set,
                                 file.string());
    return out;
}

std::optional<Thumbnail> ThumbnailCache::find(std::string_view set) {
    std::lock_guard lock(mutex_);
    // A failed set has an entry too, holding nullopt, so it is answered here and not queued again
    // on every draw.
    if (auto it = entries_.find(set); it != entries_.end())
        return it->second;
    queue_locked(std::string(set));
    return std::nullopt;
}

void ThumbnailCache::request(std::span<const velbase::MaterialDef> materials) {
    std::lock_guard lock(mutex_);
    for (const velbase::MaterialDef &m : materials)
        if (m.texture && !entries_.contains(m.texture->set))
            queue_locked(m.texture->set);
}

// The caller must hold mutex_. Inserting into waiting_ filters duplicates: ten materials sharing
// one set put it in queue_ once.
void ThumbnailCache::queue_locked(const std::string &set) {
    if (waiting_.insert(set).second)
        queue_.push_back(set);
}

// The uploader runs with mutex_ held, so it must not call back into this cache.
std::size_t ThumbnailCache::pump(const ThumbUploader &upload) {
    std::lock_guard lock(mutex_);
    std::size_t added = 0;
    if (std::optional<std::vector<DecodedThumb>> done = task_.poll()) {
        for (DecodedThumb &d : *done) {
            // The name stays in waiting_ from queueing until here, so a set being decoded cannot
            // be queued a second time.
            waiting_.erase(d.set);
            std::optional<Thumbnail> entry;
            if (d.image) {
                unsigned texture = upload(*d.image);
                if (texture)
                    entry = Thumbnail{texture, "thumb-" + d.set, d.image->width, d.image->height};
                else
                    d.notice =
                        fmt::format("no thumbnail for {}: its texture could not be made", d.set);
            }
            if (!entry) {
                app::log_warning(d.notice);
                notices_[d.set] = d.notice;
            }
            entries_[d.set] = std::move(entry);
            ++added;
        }
    }
    // One batch runs at a time. With 30 sets queued, the first start takes 24 and leaves 6 for a
    // later call.
    if (!task_.busy() && !queue_.empty()) {
        std::vector<std::string> batch;
        while (!queue_.empty() && batch.size() < batch_size) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        // The folder is looked up here, on the GUI thread, as every other reader does.
        std::optional<fs::path> assets = textures::assets_folder();
        task_.start([batch = std::move(batch), assets = std::move(assets)] {
            std::vector<DecodedThumb> out;
            out.reserve(batch.size());
            for (const std::string &set : batch)
                out.push_back(decode_thumbnail(assets, set));
            return out;
        });
    }
    return added;
}

std::size_t ThumbnailCache::waiting() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::optional<std::string> ThumbnailCache::notice(std::string_view set) {
    std::lock_guard lock(mutex_);
    if (auto it = notices_.find(set); it != notices_.end())
        return it->second;
    return std::nullopt;
}

void ThumbnailCache::forget() {
    // The lock is held through the wait, so no other call can queue or start anything before the
    // maps are cleared.
    std::lock_guard lock(mutex_);
    // The batch is short; its pictures are of no use without the context.
    while (task_.busy() && !task_.poll())
        std::this_thread::yield();
    entries_.clear();
    notices_.clear();
    queue_.clear();
    waiting_.clear();
}

ThumbnailCache &thumbnail_cache() {
    static ThumbnailCache cache;
    return cache;
}

} // namespace velmark::material_ui
