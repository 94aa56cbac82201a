/*
 * Runs the clip library screen: a grid of clip posters, import of movies from the saved album, and
 * opening a clip for review. The list is re-read from the documents folder on each appearance, and
 * each cell asks pictureForClip, which returns a poster file, a marked "unreadable" picture, or a
 * blank one while makePoster decodes a frame on a background queue and hands the result back on
 * the main loop to whichever visible cell still shows that clip. Imports move or copy the picked
 * file into the folder under a time stamp that does not overwrite, then start its poster.
 */
#include "src/library/ThumbNailViewController.hpp"

#include "src/camera/LenscrestViewController.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ThumbNailViewCell.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/media/AssetImageGenerator.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

ThumbNailViewController::ThumbNailViewController()
    : plat::ViewController(std::string(kInterfaceName))
{
}

ThumbNailViewController::~ThumbNailViewController() = default;

void ThumbNailViewController::loadInterface(const std::string& name)
{
    // Any other interface name goes to the base class; this one is built in code: a 480x320 black
    // view, the grid filling it, and a hidden label above the grid.
    if (name != kInterfaceName)
        return plat::ViewController::loadInterface(name);
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    view->setBackgroundColor(plat::Color::blackColor());
    m_gridView = std::make_shared<GvGridView>(view->bounds());
    m_gridView->setBackgroundColor(plat::Color::blackColor());
    view->addSubview(m_gridView);
    m_emptyLabel = std::make_shared<plat::Label>(view->bounds());
    m_emptyLabel->setText(std::string(kEmptyLibraryText));
    m_emptyLabel->setTextAlignment(plat::TextAlignment::Center);
    m_emptyLabel->setFont(plat::Font::boldSystemFont(20));
    m_emptyLabel->setTextColor(plat::Color::withWhite(0.6));
    m_emptyLabel->setBackgroundColor(plat::Color::clearColor());
    m_emptyLabel->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // Taps go through to the grid.
    m_emptyLabel->setUserInteractionEnabled(false);
    // Stays hidden until reloadClips finds the folder empty.
    m_emptyLabel->setHidden(true);
    view->addSubview(m_emptyLabel);
    setView(view);
}

void ThumbNailViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setPortraitSize(kPortraitSize);
    // The observer holds only a weak pointer, so a notification arriving after this screen is gone
    // does nothing.
    std::weak_ptr<ThumbNailViewController> weakSelf = std::static_pointer_cast<ThumbNailViewController>(shared_from_this());
    m_reloadThumbsObserver = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
        kReloadThumbsNotification, [weakSelf](const plat::Notification&) {
            if (auto self = weakSelf.lock())
                self->thumbWasDeleted();
        }));
    // The grid is absent when viewDidUnload has reset it.
    if (m_gridView) {
        m_gridView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
        m_gridView->setAutoresizesSubviews(true);
        // shared_from_this needs this controller to be owned by a shared_ptr already, so the
        // screen must be created through one before its view loads.
        auto self = std::static_pointer_cast<ThumbNailViewController>(shared_from_this());
        m_gridView->setDelegate(self);
        m_gridView->setDataSource(self);
        m_gridView->setAllowsSelection(true);
        m_gridView->setMultipleSelection(false);
    }
    showReelButtons();
}

void ThumbNailViewController::showReelButtons()
{
    std::weak_ptr<ThumbNailViewController> weakSelf = std::static_pointer_cast<ThumbNailViewController>(shared_from_this());
    auto& item = *navigationItem();
    // Done leaves the library and Add opens the picker; both capture a weak pointer so the buttons
    // do not keep the screen alive.
    item.setLeftBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Done, [weakSelf](plat::BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->dismissThumbNailViewController();
    }));
    item.setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Add, [weakSelf](plat::BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->importNewClip();
    }));
    setTitle(std::string(kTitle));
}

void ThumbNailViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    // Re-reading on every appearance makes clips added or removed by other screens show on return.
    reloadClips();
}

void ThumbNailViewController::reloadClips()
{
    m_videoNames = ClipFiles::listClips(plat::documentsDirectory());
    if (m_gridView)
        m_gridView->reloadData();
    if (m_emptyLabel)
        m_emptyLabel->setHidden(!m_videoNames.empty());
    // Reloading also leaves selection mode.
    setTakingAction(false);
}

void ThumbNailViewController::viewDidUnload()
{
    m_gridView.reset();
    m_emptyLabel.reset();
    plat::ViewController::viewDidUnload();
}

bool ThumbNailViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return plat::isLandscape(orientation);
}

void ThumbNailViewController::importNewClip()
{
    auto picker = std::make_shared<plat::ImagePickerController>();
    picker->setDelegate(std::static_pointer_cast<ThumbNailViewController>(shared_from_this()));
    picker->setSourceType(plat::ImagePickerController::SourceType::SavedPhotosAlbum);
    picker->setMediaTypes({ plat::ImagePickerController::kMediaTypeMovie });
    picker->setVideoQuality(plat::ImagePickerController::VideoQuality::High);
    picker->setAllowsEditing(true);
    // Kept so that the picker callbacks can tell the current picker from one that has already
    // ended.
    m_imagePickerController = picker;
    presentViewController(picker, true);
}

namespace {

// Whatever the layer that reports it: a write that found no room.
bool isDiskFull(const plat::Error& error)
{
    const auto code = error.code;
    // Positive codes are errno values; negated errno values are also accepted from any domain
    // other than the POSIX one.
    const bool systemFull = code == ENOSPC || code == EDQUOT || code == EFBIG;
    const bool ffmpegFull = code == -ENOSPC || code == -EDQUOT || code == -EFBIG;
    if ((error.domain == "NSPOSIXErrorDomain" && systemFull) || (error.domain == plat::kMediaErrorDomain && code == plat::kMediaErrorDiskFull)
        || (error.domain != "NSPOSIXErrorDomain" && ffmpegFull))
        return true;
    // Otherwise the cause stored under the underlying-error key, a dictionary with "domain" and
    // "code", is rebuilt as an error from those two alone and checked the same way.
    const auto* underlying = error.userInfo.find(plat::Error::kUnderlyingErrorKey);
    const auto* cause = underlying ? underlying->dictionaryIf() : nullptr;
    if (!cause)
        return false;
    const auto* domain = cause->find("domain");
    const auto* causeCode = cause->find("code");
    if (!domain || !domain->stringIf() || !causeCode || !causeCode->intIf())
        return false;
    return isDiskFull(plat::Error(*domain->stringIf(), *causeCode->intIf()));
}

std::optional<plat::Error> syncFile(const std::filesystem::path& path)
{
    // A read-only descriptor is enough for fsync; errno is captured before close so that close
    // cannot change it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        return plat::posixError(code, path);
    }
    ::close(fd);
    return std::nullopt;
}

using ImportOutcome = std::pair<std::optional<std::filesystem::path>, std::optional<plat::Error>>;

// `from` under the import stamp of `now`, moved or hard-linked, never over
// another file: a name taken meanwhile is passed over as the stamp moves on.
ImportOutcome publishUnderStamp(const std::filesystem::path& from, bool move, plat::Date now, const std::filesystem::path& documents)
{
    // Each try takes the first free stamp after `moment`; if another file takes that name between
    // the check and the move or link, EEXIST moves the stamp a second on and tries again, and any
    // other failure ends the loop with that error.
    for (auto moment = now;; moment = moment.addingTimeInterval(1)) {
        const auto target = ClipFiles::importedClipPath(moment, documents);
        plat::Error error;
        // Both the move and link fail with EEXIST rather than replacing an existing target, which
        // is what lets the loop pass over a taken name.
        if (move ? plat::moveWithoutReplacing(from, target, &error) : ::link(from.c_str(), target.c_str()) == 0)
            return { target, std::nullopt };
        // link reports only through errno, so its error is built here in the same form as the
        // move's.
        if (!move)
            error = plat::posixError(errno, target);
        if (error.code != EEXIST)
            return { std::nullopt, error };
    }
}

}

std::pair<std::optional<std::filesystem::path>, std::optional<plat::Error>> ThumbNailViewController::importMovie(
    const std::filesystem::path& source, plat::Date now)
{
    const auto documents = plat::documentsDirectory();
    // The picker's copy in tmp/ is ours: moved in, it takes no more room,
    // and it goes whatever happens.
    std::error_code pathError;
    // Only a file directly in the temporary directory counts as the picker's own copy; a failed
    // comparison counts as not.
    const bool handedOut = std::filesystem::equivalent(source.parent_path(), plat::temporaryDirectory(), pathError);
    ImportOutcome outcome { std::nullopt, std::nullopt };
    if (handedOut) {
        // Synced first: a clip never has its name before its bytes.
        outcome.second = syncFile(source);
        // A failed sync leaves the error with no path, and the copy is not published.
        if (!outcome.second)
            outcome = publishUnderStamp(source, true, now, documents);
    }
    // EXDEV means the move crossed file systems, so the bytes are copied as for a source outside
    // tmp/; for example a tmp/ on another volume gives EXDEV, a copy into the part file, then a
    // link.
    if (!handedOut || (outcome.second && outcome.second->code == EXDEV)) {
        // Anything else is copied under a name the library never lists,
        // then linked in.
        const auto part = plat::importPartPath(documents);
        outcome.second = plat::copyIntoPart(source, part);
        // Linking the finished part gives the clip its listed name only after every byte is
        // written; the part name is removed afterwards either way, so the linked name is the only
        // one left.
        if (!outcome.second)
            outcome = publishUnderStamp(part, false, now, documents);
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
    }
    if (handedOut) {
        std::error_code ignored;
        // After a successful move the source is already gone, and the error from removing it is
        // ignored.
        std::filesystem::remove(source, ignored);
    }
    return outcome;
}

void ThumbNailViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController& picker, const plat::Value& info)
{
    // With no movie location the picker is just dismissed and nothing is imported or reported.
    const auto* url = info[plat::ImagePickerController::kMediaURLKey].stringIf();
    // A picker that has ended (its pick brought in, or cancelled) takes no
    // second action; a copy it hands out all the same is ours to remove.
    if (&picker != m_imagePickerController.get()) {
        std::error_code ignored;
        if (url && std::filesystem::equivalent(std::filesystem::path(*url).parent_path(), plat::temporaryDirectory(), ignored))
            std::filesystem::remove(*url, ignored);
        return;
    }
    // The import and its name stamp run here on the main loop, before the picker is dismissed.
    const auto now = plat::Date::now();
    std::optional<plat::Error> failure;
    if (url) {
        auto [clip, error] = importMovie(*url, now);
        if (clip) {
            // The poster is started right away; reloadClips then lists the new clip, and its cell
            // shows the blank picture until the poster arrives.
            makePosterOfImport(*clip);
            reloadClips();
        } else
            failure = error;
    }
    picker.dismissViewControllerAnimated(true);
    // Clearing it makes any later callback from this picker only clean up its file.
    m_imagePickerController.reset();
    if (failure)
        showImportFailure(*failure);
}

// Leaked: a poster may still be made while the process exits.
plat::DispatchQueue& ThumbNailViewController::posterQueue()
{
    // Made once on first use; a function-local static is initialised safely even if several
    // threads reach it first.
    static auto* queue = new plat::DispatchQueue("lc.library.posters");
    return *queue;
}

void ThumbNailViewController::makePoster(const std::filesystem::path& clip)
{
    // A clip already being made is not queued twice, since insert reports false for a path already
    // in the set.
    if (!m_postersInMaking.insert(clip).second)
        return;
    std::weak_ptr<ThumbNailViewController> weakSelf = std::static_pointer_cast<ThumbNailViewController>(shared_from_this());
    posterQueue().async([weakSelf, clip] {
        std::error_code error;
        // The modification time is read before decoding, so an unreadable mark belongs to the
        // version that failed; a time that cannot be read is stored as none.
        std::optional<std::filesystem::file_time_type> clipTime = std::filesystem::last_write_time(clip, error);
        if (error)
            clipTime.reset();
        // Written beside the clip even when the library has gone meanwhile.
        auto poster = makePosterForClip(clip);
        // If the screen is gone by now, the result is dropped, but the poster file has already
        // been written.
        plat::dispatchAsyncMain([weakSelf, clip, poster = std::move(poster), clipTime] {
            if (auto self = weakSelf.lock())
                self->posterWasMade(clip, poster, clipTime);
        });
    });
}

void ThumbNailViewController::posterWasMade(const std::filesystem::path& clip, const std::optional<plat::Image>& poster,
    std::optional<std::filesystem::file_time_type> clipTime)
{
    m_postersInMaking.erase(clip);
    // A clip is marked unreadable only when its time is known; a success, or a failure with no
    // time, clears the mark so the clip is tried again when next asked for.
    if (!poster && clipTime)
        m_unreadableClips[clip] = *clipTime;
    else
        m_unreadableClips.erase(clip);
    if (!m_gridView)
        return;
    // The list may have changed and the cells moved on to other clips.
    const auto picture = poster ? *poster : unreadableClipImage();
    // Cells are matched by clip path, not by index, so a cell reused for another clip keeps its
    // own picture.
    for (const auto& visible : m_gridView->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<ThumbNailViewCell>(visible); cell && cell->clip() == clip)
            cell->setImage(picture);
}

plat::Image ThumbNailViewController::pictureForClip(const std::filesystem::path& clip)
{
    // While a poster is being made, the blank picture stands in without queuing a second job.
    if (m_postersInMaking.count(clip))
        return blankClipImage();
    // A poster file that reads as empty falls through to the checks below.
    if (auto poster = plat::Image::fromFile(ClipFiles::posterPathForClip(clip)); poster && !poster->isEmpty())
        return *poster;
    if (const auto unreadable = m_unreadableClips.find(clip); unreadable != m_unreadableClips.end()) {
        std::error_code error;
        // A clip marked at time T that still reads T shows as unreadable; once it is rewritten its
        // time differs and a new poster is tried, and a time that cannot be read also leads to a
        // new try.
        if (std::filesystem::last_write_time(clip, error) == unreadable->second && !error)
            return unreadableClipImage();
    }
    makePoster(clip);
    return blankClipImage();
}

void ThumbNailViewController::didFailToPickMediaWithError(plat::ImagePickerController& picker, const plat::Error& error)
{
    picker.dismissViewControllerAnimated(true);
    m_imagePickerController.reset();
    showImportFailure(error);
}

void ThumbNailViewController::showImportFailure(const plat::Error& error)
{
    plat::logErrorf("could not import the movie: %s", error.localizedDescription().c_str());
    // A disk-full error, at any layer isDiskFull checks, gets the fixed message; any other shows
    // its own description.
    const auto message = isDiskFull(error) ? std::string(kImportDiskFullMessage) : error.localizedDescription();
    auto alert = std::make_shared<plat::AlertView>(std::string(kImportFailedTitle), message,
        std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

void ThumbNailViewController::imagePickerControllerDidCancel(plat::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
    m_imagePickerController.reset();
}

void ThumbNailViewController::isTakingAction()
{
    // Selection mode: Cancel replaces the right button, the left button is removed and the title
    // changes.
    setTakingAction(true);
    std::weak_ptr<ThumbNailViewController> weakSelf = std::static_pointer_cast<ThumbNailViewController>(shared_from_this());
    auto& item = *navigationItem();
    item.setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Cancel, [weakSelf](plat::BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->cancelTakingAction();
    }));
    setTitle(std::string("Select Items"));
    item.setLeftBarButtonItem(nullptr);
}

void ThumbNailViewController::cancelTakingAction()
{
    setTakingAction(false);
    std::weak_ptr<ThumbNailViewController> weakSelf = std::static_pointer_cast<ThumbNailViewController>(shared_from_this());
    auto& item = *navigationItem();
    // Leaving selection mode restores Done on the left, but the right button becomes Action rather
    // than the Add button that showReelButtons sets.
    item.setLeftBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Done, [weakSelf](plat::BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->dismissThumbNailViewController();
    }));
    item.setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Action, [weakSelf](plat::BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->isTakingAction();
    }));
    setTitle(std::string(kTitle));
}

void ThumbNailViewController::thumbWasDeleted()
{
    plat::logf("deleted %u", m_currentViewed);
}

void ThumbNailViewController::dismissThumbNailViewController()
{
    // The camera's capture is restarted before the library leaves the screen.
    if (const auto& camera = LenscrestViewController::sharedInstance()->videoCamera())
        camera->startCameraCapture();
    // Holds this screen until the method ends, since dismissal may release the other owners before
    // the grid is reset below.
    auto keepAlive = shared_from_this();
    // The library sits in a navigation controller that the camera screen presents.
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
    m_gridView.reset();
}

std::uint32_t ThumbNailViewController::numberOfItemsInGridView(GvGridView&)
{
    return std::uint32_t(m_videoNames.size());
}

std::shared_ptr<GvGridViewCell> ThumbNailViewController::cellForItemAtIndex(GvGridView& grid, std::uint32_t index)
{
    // A dequeued cell is reused except in selection mode, where a fresh one is made, sized from
    // portraitSize less 5 and 13 points.
    auto cell = std::dynamic_pointer_cast<ThumbNailViewCell>(grid.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell || takingAction()) {
        const auto size = portraitSize();
        cell = std::make_shared<ThumbNailViewCell>(plat::Rect { 0, 0, size.width - 5, size.height - 13 }, std::string(kCellIdentifier));
    }
    // An index past the list gets an empty clip path and keeps whatever picture the cell already
    // has.
    cell->setClip(index < m_videoNames.size() ? m_videoNames[index] : std::filesystem::path());
    if (index < m_videoNames.size()) {
        auto image = pictureForClip(m_videoNames[index]);
        // The cell takes the picture's size, which for the blank and unreadable pictures is
        // kThumbnailSize.
        cell->setFrame({ 0, 0, image.size().width, image.size().height });
        cell->setImage(std::move(image));
    }
    cell->setSelectionGlowColor(plat::Color::darkGrayColor());
    return cell;
}

plat::Image ThumbNailViewController::thumbnailForClip(const std::filesystem::path& clip)
{
    if (auto poster = makePosterForClip(clip))
        return *poster;
    return unreadableClipImage();
}

std::optional<plat::Image> ThumbNailViewController::makePosterForClip(const std::filesystem::path& clip)
{
    const auto poster = ClipFiles::posterPathForClip(clip);
    std::error_code error;
    // A poster file that exists but cannot be read is made again and overwritten below.
    if (std::filesystem::exists(poster, error)) {
        if (auto image = plat::Image::fromFile(poster); image && !image->isEmpty())
            return *image;
        plat::logWarningf("unreadable thumbnail %s is made again", poster.c_str());
    }
    const auto url = ClipFiles::fileURLStringForPath(clip);
    plat::logf("thumb is at: %s", url.c_str());
    // Decoded from the key frame before the time, and scaled as it is
    // converted, only as far down as still covering the thumbnail.
    plat::AssetImageGenerator generator(clip);
    generator.setMaximumSize(kThumbnailSize);
    generator.setScalesToFill(true);
    // The track's preferred transform is applied, so a clip recorded turned comes out upright.
    generator.setAppliesPreferredTrackTransform(true);
    auto frame = generator.copyImageAtTime(kThumbnailTime);
    if (frame.isEmpty())
        return std::nullopt;
    // The generator's frame covers the thumbnail size; this crops it to exactly that size.
    auto thumbnail = imageByScalingAndCroppingForSize(kThumbnailSize, frame);
    if (thumbnail.isEmpty())
        return std::nullopt;
    // If JPEG encoding fails, the thumbnail is still returned but not saved, so it is made again
    // on the next request.
    if (auto jpeg = thumbnail.jpegRepresentation(kThumbnailJpegQuality)) {
        plat::Error writeError;
        // The atomic write keeps a reader from ever seeing a partly written poster.
        if (!plat::writeFileAtomically(poster, *jpeg, &writeError))
            plat::logWarningf("could not write thumbnail %s", poster.c_str());
        // A clip deleted while its poster was made (the clip goes first,
        // then its poster) would leave the poster behind on its own.
        else if (!std::filesystem::exists(clip, error))
            std::filesystem::remove(poster, error);
    }
    return thumbnail;
}

plat::Image ThumbNailViewController::imageByScalingAndCroppingForSize(plat::Size target, const plat::Image& image)
{
    // An empty image or target gives an empty image, which makePosterForClip treats as failure.
    if (image.isEmpty() || target.isEmpty()) {
        plat::logWarning("could not scale image");
        return {};
    }
    const plat::Size source = image.size();
    plat::Rect drawn { { 0, 0 }, target };
    // For a 640x360 source and a 120x90 target the factors are 0.1875 and 0.25; 0.25 wins, the
    // source is drawn at 160x90 with x = -20, and 20 points are cut from each side.
    if (source != target) {
        const double widthFactor = target.width / source.width;
        const double heightFactor = target.height / source.height;
        const double factor = std::max(widthFactor, heightFactor);
        drawn.size = source.scaled(factor);
        if (widthFactor > heightFactor)
            drawn.origin.y = (target.height - drawn.size.height) * 0.5;
        else if (widthFactor < heightFactor)
            drawn.origin.x = (target.width - drawn.size.width) * 0.5;
    }
    // Scale 1 makes the result exactly `target` in pixels, whatever the screen's scale.
    plat::ImageContext context(target, false, 1);
    context.context().drawImageInRect(image, drawn);
    auto result = context.makeImage();
    if (result.isEmpty())
        plat::logWarning("could not scale image");
    return result;
}

plat::Image ThumbNailViewController::blankClipImage()
{
    // An opaque dark grey square of the thumbnail size, shown while a poster is being made.
    plat::ImageContext context(kThumbnailSize, true, 1);
    context.context().setFillColor(plat::Color::withWhite(0.2));
    context.context().fillRect({ { 0, 0 }, kThumbnailSize });
    return context.makeImage();
}

plat::Image ThumbNailViewController::unreadableClipImage()
{
    plat::ImageContext context(kThumbnailSize, true, 1);
    auto& gc = context.context();
    gc.setFillColor(plat::Color::withWhite(0.2));
    gc.fillRect({ { 0, 0 }, kThumbnailSize });
    // Red bars six points high along the top and bottom edges, with the word centred in
    // kUnreadableWordFrame, set this apart from the blank picture.
    gc.setFillColor(plat::Color::withRed(0.85, 0.25, 0.2));
    gc.fillRect({ 0, 0, kThumbnailSize.width, 6 });
    gc.fillRect({ 0, kThumbnailSize.height - 6, kThumbnailSize.width, 6 });
    gc.setFillColor(plat::Color::withWhite(0.85));
    plat::drawInRect(gc, "unreadable", kUnreadableWordFrame, plat::Font::boldSystemFont(24),
        plat::LineBreakMode::WordWrap, plat::TextAlignment::Center);
    return context.makeImage();
}

bool ThumbNailViewController::didSelectItemAtIndex(GvGridView& grid, std::uint32_t index)
{
    // In selection mode the tapped item's cell is marked selected and no clip is opened.
    if (takingAction()) {
        if (auto cell = cellForItemAtIndex(grid, index))
            cell->setSelected(true);
        return true;
    }
    // An index past the list opens nothing.
    if (index >= m_videoNames.size())
        return true;
    // The review screen gets the clip as a file URL string and an empty still.
    auto review = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
        ClipFiles::fileURLStringForPath(m_videoNames[index]));
    // Remembered for thumbWasDeleted, which logs this index.
    m_currentViewed = index;
    if (auto* navigation = navigationController())
        navigation->pushViewController(review, true);
    return true;
}
