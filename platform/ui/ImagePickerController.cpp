/*
 * Runs the picker. items() lists the album's matching files, newest first. The album screen shows
 * them, reading each row's thumbnail and length on the decoding queue and filling the row in on
 * the main thread. A tap goes through pickItem either to the trimming screen or to handOut. An
 * image goes straight to the delegate. A movie's whole or trimmed copy is written off the main
 * thread and reported by copyWritten. m_handOut (the stop flag shared with the writer) and
 * m_handedOut together keep the picker to one pick, and dropHandOut sets that flag.
 */
#include "platform/ui/ImagePickerController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/media/AssetImageGenerator.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/media/MovieLength.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/BusyWheel.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TableViewController.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "platform/ui/VideoTrimViewController.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>

namespace plat {

namespace {

// Drawn at scale 1, so these points are also the thumbnail's pixels.
constexpr Size kPickerThumbnailSize { 96, 54 };

// What the list shows of an item: read off the main thread, since a movie's
// frame can take seconds to decode (a very large picture, a long way from
// its key frame).
struct ItemDetails {
    Image picture;
    // NaN means no length is known; cells show a length only when it is finite.
    double length { NAN };
};

ItemDetails readItemDetails(const std::filesystem::path& item)
{
    ItemDetails details;
    // A movie gives its frame at the one-second mark, scaled to fill the thumbnail and turned
    // upright by the track's transform; any other file is tried as an image, and a failed read
    // leaves the picture empty.
    if (isMovieFile(item)) {
        AssetImageGenerator generator(item);
        generator.setMaximumSize(kPickerThumbnailSize);
        generator.setScalesToFill(true);
        generator.setAppliesPreferredTrackTransform(true);
        details.picture = generator.copyImageAtTime(1.0);
        // As long as the trimming screen says; none for a movie it calls
        // unreadable, sound alone among them.
        if (const auto seconds = heldPictureSeconds(item); seconds && *seconds > 0)
            details.length = *seconds;
    } else if (auto image = Image::fromFile(item)) {
        details.picture = *image;
    }
    return details;
}

// The item's picture covering the thumbnail's size, centred; grey when the
// item gives none (or has not been read yet).
Image pickerThumbnail(const Image& picture)
{
    // Opaque at scale 1: a 96 by 54 pixel bitmap, filled grey first, so an empty picture yields
    // the plain grey tile.
    ImageContext context(kPickerThumbnailSize, true, 1);
    auto& gc = context.context();
    gc.setFillColor(Color::withWhite(0.3));
    gc.fillRect({ { 0, 0 }, kPickerThumbnailSize });
    if (!picture.isEmpty()) {
        const Size size = picture.size();
        // The larger ratio makes the picture cover the tile. A 1920×1080 frame scales by 0.05 to
        // exactly 96×54. A 100×100 picture scales by max(0.96, 0.54) = 0.96 to 96×96 and is drawn
        // at y = −21, so its top and bottom fall outside the bitmap.
        const double scale = std::max(kPickerThumbnailSize.width / size.width, kPickerThumbnailSize.height / size.height);
        const Size drawn = size.scaled(scale);
        gc.drawImageInRect(picture, { (kPickerThumbnailSize.width - drawn.width) / 2, (kPickerThumbnailSize.height - drawn.height) / 2, drawn.width, drawn.height });
    }
    return context.makeImage();
}

std::string pickerLengthText(double seconds)
{
    // A negative length clamps to 0 and the rest rounds to whole seconds: 125.6 gives "2:06", and
    // minutes are not capped, so 3700 gives "61:40".
    const long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}

// The list of the album's items under the picker's bar.
class ImagePickerAlbumViewController : public TableViewController {
public:
    // Weak, because the picker owns this screen through m_album.
    explicit ImagePickerAlbumViewController(std::weak_ptr<ImagePickerController> picker)
        : m_picker(std::move(picker))
    {
    }

    void viewDidLoad() override
    {
        TableViewController::viewDidLoad();
        auto table = tableView();
        table->setRowHeight(ImagePickerController::kRowHeight);
        table->setBackgroundColor(Color::whiteColor());
        // Two rows tall and stretched with the table. It takes no touches, so taps still reach the
        // rows.
        auto label = std::make_shared<Label>(Rect { 0, 0, table->bounds().width(), 2 * ImagePickerController::kRowHeight });
        label->setText(std::string(ImagePickerController::kEmptyAlbumText));
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::boldSystemFont(18));
        label->setTextColor(Color::withWhite(0.5));
        label->setBackgroundColor(Color::clearColor());
        label->setAutoresizingMask(View::FlexibleWidth);
        label->setUserInteractionEnabled(false);
        table->addSubview(label);
        // Kept on the picker, where reload shows it only while the list is empty.
        if (auto picker = m_picker.lock())
            picker->m_emptyAlbumLabel = label;
        navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel, [weakPicker = m_picker](BarButtonItem&) {
            if (auto picker = weakPicker.lock())
                picker->cancel();
        }));
        // Fills m_items before the table first asks for rows.
        reload();
    }

    void viewWillAppear(bool animated) override
    {
        // Reloaded before the base's appearance work, so coming back from the trimming screen
        // shows the album as it is now.
        reload();
        TableViewController::viewWillAppear(animated);
    }

    void reload()
    {
        auto picker = m_picker.lock();
        m_items = picker ? picker->items() : std::vector<std::filesystem::path> {};
        // Without a view only the items are kept; the table and the empty line are updated once it
        // loads.
        if (!isViewLoaded())
            return;
        tableView()->reloadData();
        if (picker && picker->m_emptyAlbumLabel)
            picker->m_emptyAlbumLabel->setHidden(!m_items.empty());
    }

    int numberOfRowsInSection(TableView&, int) override { return int(m_items.size()); }

    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("AlbumItem");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, std::string("AlbumItem"));
        // A row outside the current items gets a blank cell rather than an out-of-range read.
        if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_items.size())
            return cell;
        const auto& item = m_items[std::size_t(indexPath.row)];
        // The map entry is created on first sight. Because asked is set, each path is read at most
        // once for this screen's life, even when the read yields nothing.
        auto& known = m_known[item];
        if (!known.asked) {
            known.asked = true;
            readDetails(item);
        }
        // Until the read answers, a grey tile is made once and cached in the entry.
        if (known.thumbnail.isEmpty())
            known.thumbnail = pickerThumbnail(Image {});
        cell->imageView()->setImage(known.thumbnail);
        cell->textLabel()->setText(item.stem().string());
        cell->detailTextLabel()->setText(isMovieFile(item) && std::isfinite(known.length) ? pickerLengthText(known.length) : std::string());
        cell->setAccessoryType(TableViewCell::AccessoryType::None);
        return cell;
    }

    void didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        table.deselectRowAtIndexPath(indexPath, true);
        auto picker = m_picker.lock();
        if (picker && indexPath.row >= 0 && std::size_t(indexPath.row) < m_items.size())
            picker->pickItem(m_items[std::size_t(indexPath.row)]);
    }

private:
    void readDetails(const std::filesystem::path& item)
    {
        // Weak, so a read still queued does not keep the screen alive.
        std::weak_ptr<ImagePickerAlbumViewController> weakSelf = std::static_pointer_cast<ImagePickerAlbumViewController>(shared_from_this());
        VideoTrimViewController::decodingQueue().async([weakSelf, item] {
            // A picker closed meanwhile wants nothing more read.
            if (weakSelf.expired())
                return;
            // This runs on the decoding queue. The result goes back to the main thread, where
            // m_known and the table are touched.
            auto details = readItemDetails(item);
            dispatchAsyncMain([weakSelf, item, details = std::move(details)] {
                if (auto self = weakSelf.lock())
                    self->detailsRead(item, details);
            });
        });
    }

    void detailsRead(const std::filesystem::path& item, const ItemDetails& details)
    {
        auto& known = m_known[item];
        known.thumbnail = pickerThumbnail(details.picture);
        known.length = details.length;
        // The row is looked up again because m_items may have been reloaded since the read began.
        // If the item is gone, its details are kept but no row is redrawn.
        const auto row = std::find(m_items.begin(), m_items.end(), item);
        if (row != m_items.end() && isViewLoaded())
            tableView()->reloadRowsAtIndexPaths({ IndexPath::forRow(int(row - m_items.begin()), 0) }, TableView::RowAnimation::None);
    }

    struct Known {
        Image thumbnail;
        double length { NAN };
        bool asked { false };
    };
    std::weak_ptr<ImagePickerController> m_picker;
    std::vector<std::filesystem::path> m_items;
    // Keyed by path and kept across reloads, so a file is read once, whatever its row.
    std::map<std::filesystem::path, Known> m_known;
};

ImagePickerController::ImagePickerController()
{
    setTitle(std::string("Photos"));
}

std::vector<std::filesystem::path> ImagePickerController::items() const
{
    bool movies = std::find(m_mediaTypes.begin(), m_mediaTypes.end(), kMediaTypeMovie) != m_mediaTypes.end();
    bool images = std::find(m_mediaTypes.begin(), m_mediaTypes.end(), kMediaTypeImage) != m_mediaTypes.end();
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> wanted;
    for (auto& item : savedPhotosAlbumItems()) {
        if ((movies && isMovieFile(item)) || (images && isImageFile(item))) {
            std::error_code code;
            // On error last_write_time gives the earliest possible time, so such an item sorts
            // last.
            wanted.emplace_back(std::filesystem::last_write_time(item, code), item);
        }
    }
    // Descending by time, and stable, so ties keep the order in which savedPhotosAlbumItems gives
    // them.
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::filesystem::path> paths;
    for (auto& [time, path] : wanted)
        paths.push_back(std::move(path));
    return paths;
}

void ImagePickerController::loadView()
{
    if (!m_album) {
        // shared_from_this requires the picker to be held by a shared_ptr before its view loads.
        // The list is made only once.
        m_album = std::make_shared<ImagePickerAlbumViewController>(std::static_pointer_cast<ImagePickerController>(shared_from_this()));
        m_album->setTitle(std::string(m_sourceType == SourceType::SavedPhotosAlbum ? "Saved Photos" : "Photos"));
        setViewControllers({ m_album });
    }
    NavigationController::loadView();
    // Above every screen pushed later, which go in under the bar.
    m_busyWheel = std::make_unique<BusyWheel>(*view());
    m_busyWheel->setShown(m_handOut != nullptr);
}

const std::shared_ptr<ActivityIndicatorView>& ImagePickerController::activityIndicator() const
{
    // A static empty pointer gives the returned reference something to refer to when there is no
    // wheel.
    static const std::shared_ptr<ActivityIndicatorView> none;
    return m_busyWheel ? m_busyWheel->indicator() : none;
}

std::shared_ptr<TableView> ImagePickerController::albumTableView()
{
    // Touching view() runs loadView, which creates m_album.
    view();
    return m_album ? m_album->tableView() : nullptr;
}

std::shared_ptr<VideoTrimViewController> ImagePickerController::trimViewController() const
{
    return std::dynamic_pointer_cast<VideoTrimViewController>(topViewController());
}

bool ImagePickerController::pickItemAtIndex(std::size_t index)
{
    auto all = items();
    // The index is checked against a fresh item list, which may differ from the rows on screen if
    // the album changed.
    return index < all.size() && pickItem(all[index]);
}

bool ImagePickerController::pickItem(const std::filesystem::path& item)
{
    if (m_handOut)
        return false;
    // Answers true although nothing is handed out yet; Choose on the trimming screen leads to
    // handOut later.
    if (m_allowsEditing && isMovieFile(item)) {
        // A movie that cannot be read says so there, with Choose disabled.
        showTrimmingScreen(item);
        return true;
    }
    return handOut(item, std::nullopt);
}

void ImagePickerController::showTrimmingScreen(const std::filesystem::path& item)
{
    auto trim = std::make_shared<VideoTrimViewController>(item, "Choose");
    std::weak_ptr<ImagePickerController> weakSelf = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    // Going back stops any copy under way before the trimming screen is popped.
    trim->onCancel = [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->dropHandOut();
            self->popViewControllerAnimated(true);
        }
    };
    trim->onConfirm = [weakSelf, item](double start, double end) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto trim = self->trimViewController();
        // The whole movie is handed out as it is; a range as a trimmed copy.
        const bool whole = trim && trim->duration() && start <= 0 && end >= *trim->duration();
        self->handOut(item, whole ? std::nullopt : std::optional(std::make_pair(start, end)));
    };
    pushViewController(trim, true);
}

namespace {

// A whole copy of `item` in tmp/, written under a part name and synced
// before it takes its own, so that a copy is never handed out half made;
// a failed one leaves nothing behind.
std::pair<std::optional<std::filesystem::path>, std::optional<Error>> writeWholeCopy(const std::filesystem::path& item)
{
    // The part takes the item's extension and lives in the temporary directory.
    const auto part = pickedCopyPartPath(temporaryDirectory(), item.extension().string());
    if (auto error = copyIntoPart(item, part))
        return { std::nullopt, error };
    const auto copy = pickedCopyPathForPart(part);
    std::error_code code;
    std::filesystem::rename(part, copy, code);
    if (code) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        // The rename's error is reported against the final copy path.
        return { std::nullopt, posixError(code.value(), copy) };
    }
    return { copy, std::nullopt };
}

}

bool ImagePickerController::handOut(const std::filesystem::path& item, std::optional<std::pair<double, double>> range)
{
    // One pick in all: a second Choose, while the copy is written or while
    // the picker leaves once it is handed out, would bring the movie in twice.
    if (m_handOut || m_handedOut)
        return false;
    // An image needs no copy: the album file itself is the reference URL.
    if (!isMovieFile(item)) {
        Dictionary info;
        info.set(kReferenceURLKey, item.string());
        info.set(kMediaTypeKey, kMediaTypeImage);
        // Holds the picker through the delegate call, which may release its last other owner; it
        // is null when the picker is not held by a shared_ptr.
        auto keepAlive = weak_from_this().lock();
        if (auto delegate = m_delegate.lock()) {
            // Set before the call, so a pick made from inside the delegate is refused. With no
            // delegate nothing is marked, and a later pick is still allowed.
            m_handedOut = true;
            delegate->didFinishPickingMediaWithInfo(*this, Value(std::move(info)));
        }
        return true;
    }
    // The picker lives until the outcome is handed out or dropped.
    auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    // The returned stop flag is kept in m_handOut; while it is set, isHandingOut is true and
    // pickItem refuses.
    m_handOut = VideoEditorController::writeOffTheMainThread(
        [item, range](const std::atomic<bool>& stop) {
            // Only the trimmed writer is given the stop flag to watch; the whole copy is written
            // through in one go.
            return range ? VideoEditorController::writeTrimmedCopy(item, range->first, range->second, &stop) : writeWholeCopy(item);
        },
        [self, item](const VideoEditorController::WrittenMovie& outcome) { self->copyWritten(item, outcome.first, outcome.second); });
    showWorking(true);
    return true;
}

void ImagePickerController::copyWritten(const std::filesystem::path& item, const std::optional<std::filesystem::path>& copy,
    const std::optional<Error>& error)
{
    // Cleared first, so after a failure the delegate may pick again.
    m_handOut.reset();
    showWorking(false);
    auto delegate = m_delegate.lock();
    if (!delegate) {
        // Nobody left to take it: it is no one's.
        if (copy) {
            std::error_code ignored;
            std::filesystem::remove(*copy, ignored);
        }
        return;
    }
    if (!copy) {
        // A writer that gives neither a copy nor an error is reported as EIO.
        failToHandOut(item, error.value_or(posixError(EIO, item)));
        return;
    }
    Dictionary info;
    info.set(kReferenceURLKey, item.string());
    info.set(kMediaTypeKey, kMediaTypeMovie);
    info.set(kMediaURLKey, copy->string());
    m_handedOut = true;
    delegate->didFinishPickingMediaWithInfo(*this, Value(std::move(info)));
}

void ImagePickerController::dropHandOut()
{
    if (!m_handOut)
        return;
    *m_handOut = true;
    m_handOut.reset();
    showWorking(false);
}

void ImagePickerController::showWorking(bool working)
{
    // Both the trimming screen's Choose and the busy wheel follow the same state.
    if (auto trim = trimViewController())
        trim->setWorking(working);
    if (m_busyWheel)
        m_busyWheel->setShown(working);
}

void ImagePickerController::failToHandOut(const std::filesystem::path& item, const Error& error)
{
    logWarningf("could not hand out %s: %s", item.c_str(), error.localizedDescription().c_str());
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->didFailToPickMediaWithError(*this, VideoEditorController::errorNamingMovie(error, item));
}

void ImagePickerController::cancel()
{
    // Any copy under way is stopped before the delegate hears of the cancel.
    dropHandOut();
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerControllerDidCancel(*this);
}

bool ImagePickerController::escapeKeyPressed()
{
    // On the trimming screen Escape acts like that screen's Cancel, returning to the list; on the
    // list it cancels the picker. Either way the key is taken.
    if (trimViewController()) {
        dropHandOut();
        popViewControllerAnimated(true);
        return true;
    }
    cancel();
    return true;
}

}
