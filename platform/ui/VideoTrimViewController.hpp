#pragma once

#include "platform/ui/ViewController.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace plat {

class BarButtonItem;
class DispatchQueue;
class Image;
class ImageView;
class Label;
class VideoTrimView;

// The trimming screen shown by the video editor and by the album picker
// when editing is allowed: the frame at the handle last moved, the
// strip with its two handles and the kept length under it; Cancel on the
// left of the bar and the confirming button (Save, Choose) on the right.
// The length is read off the main thread after the view loads, the
// confirming button off until it comes; then the frames are decoded there
// (a very large movie takes a good part of a second a frame) and fill the
// strip in as they come; so is the picture at a handle let go.
class VideoTrimViewController : public ViewController {
public:
    VideoTrimViewController(std::filesystem::path path, std::string confirmTitle);
    ~VideoTrimViewController() override;
    std::string className() const override { return "UIVideoTrimViewController"; }

    double maximumDuration() const { return m_maximumDuration; }
    void setMaximumDuration(double seconds);
    // The kept range in seconds; the whole movie (up to the maximum) until set.
    std::pair<double, double> range() const;
    void setRange(double start, double end);
    // The length of the movie's picture, as far as the file holds it;
    // nothing while it is being read, or when the movie cannot be read or
    // has no picture.
    std::optional<double> duration() const { return m_duration; }
    // Whether the length is still being read, off the main thread.
    bool isReadingLength() const { return m_readingLength; }
    // How many screens are reading a length: a script's touch waits for them
    // as for an animation.
    static int readingLengthCount();

    std::function<void()> onCancel;
    std::function<void(double start, double end)> onConfirm;
    std::function<void(double start, double end)> onRangeChanged;

    const std::shared_ptr<VideoTrimView>& trimView() const { return m_trimView; }
    const std::shared_ptr<Label>& lengthLabel() const { return m_lengthLabel; }
    const std::shared_ptr<ImageView>& previewView() const { return m_previewView; }
    const std::shared_ptr<BarButtonItem>& confirmItem() const { return m_confirmItem; }
    // Whether every frame of the strip has been decoded.
    bool hasAllFrames() const;
    // Whether frames are still being decoded: the strip's, or the picture's.
    bool isDecoding() const { return m_readingLength || m_previewPending || !hasAllFrames(); }
    // While the kept range is being written: the confirming button is off
    // and drawn so, and the handles hold still.
    void setWorking(bool working);
    bool isWorking() const { return m_working; }

    // "0:02.5 of 0:10.0": the kept length and the movie's.
    static std::string lengthText(double kept, double whole);

    // Where album movies' pictures are decoded off the main thread, one at
    // a time (a very large frame takes hundreds of megabytes decoded): this
    // screen's and the album picker's list's. They come back to the main
    // run loop with dispatchAsyncMain.
    static DispatchQueue& decodingQueue();

    void loadView() override;
    void viewDidLoad() override;

private:
    void layout();
    void rangeChanged();
    void decodeFrames();
    void frameDecoded(const std::shared_ptr<std::atomic<bool>>& job, std::size_t index, Image image);
    void showPreviewAt(double seconds);
    void showLength();
    void lengthRead(std::optional<double> seconds);

    std::filesystem::path m_path;
    std::string m_confirmTitle;
    double m_maximumDuration { 600 };
    std::optional<double> m_duration;
    std::optional<std::pair<double, double>> m_range;
    std::shared_ptr<VideoTrimView> m_trimView;
    std::shared_ptr<Label> m_lengthLabel;
    std::shared_ptr<ImageView> m_previewView;
    std::shared_ptr<BarButtonItem> m_confirmItem;
    std::size_t m_framesDecoded { 0 };
    // The strip's decoding under way: set to true when it is no longer wanted.
    std::shared_ptr<std::atomic<bool>> m_frameJob;
    // The picture asked for last; an earlier one that comes later is dropped.
    unsigned m_previewRequest { 0 };
    bool m_previewPending { false };
    bool m_previewAtStart { true };
    bool m_working { false };
    bool m_readingLength { false };
};

}
