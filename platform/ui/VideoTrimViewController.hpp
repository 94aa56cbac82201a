#pragma once

#include "platform/ui/ViewController.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace plat {

class BarButtonItem;
class ImageView;
class Label;
class VideoTrimView;

// The trimming screen shown by the video editor and by the album picker
// when editing is allowed: the frame at the handle last moved, the
// strip with its two handles and the kept length under it; Cancel on the
// left of the bar and the confirming button (Save, Choose) on the right.
// The frames are decoded one per run-loop turn after the view loads.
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
    // The movie's length; nothing when it cannot be read.
    std::optional<double> duration() const { return m_duration; }

    std::function<void()> onCancel;
    std::function<void(double start, double end)> onConfirm;
    std::function<void(double start, double end)> onRangeChanged;

    const std::shared_ptr<VideoTrimView>& trimView() const { return m_trimView; }
    const std::shared_ptr<Label>& lengthLabel() const { return m_lengthLabel; }
    const std::shared_ptr<ImageView>& previewView() const { return m_previewView; }
    const std::shared_ptr<BarButtonItem>& confirmItem() const { return m_confirmItem; }
    // Whether every frame of the strip has been decoded.
    bool hasAllFrames() const;
    // While the kept range is being written: the confirming button is off
    // and drawn so, and the handles hold still.
    void setWorking(bool working);
    bool isWorking() const { return m_working; }

    // "0:02.5 of 0:10.0": the kept length and the movie's.
    static std::string lengthText(double kept, double whole);

    void loadView() override;
    void viewDidLoad() override;

private:
    void layout();
    void rangeChanged();
    void decodeFrame(std::size_t index);
    void showPreviewAt(double seconds);
    void showLength();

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
    bool m_previewAtStart { true };
    bool m_working { false };
};

}
