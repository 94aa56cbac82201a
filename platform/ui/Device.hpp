#pragma once

#include <string>

namespace plat {

// The device the application runs on: a phone held in landscape unless a
// test or the host says otherwise.
class Device {
public:
    // The platform's values; landscape left has the home button on the right.
    enum class Orientation {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        FaceUp = 5,
        FaceDown = 6,
    };
    enum class UserInterfaceIdiom {
        Phone = 0,
        Pad = 1
    };

    static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

    static Device& currentDevice();

    const std::string& model() const { return m_model; }
    void setModel(std::string model) { m_model = std::move(model); }
    const std::string& systemName() const { return m_systemName; }
    const std::string& systemVersion() const { return m_systemVersion; }
    void setSystemVersion(std::string version) { m_systemVersion = std::move(version); }
    UserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }
    bool isMultitaskingSupported() const { return true; }

    Orientation orientation() const { return m_orientation; }
    // The device turned: posts the change notification while notifications
    // are being generated.
    void setOrientation(Orientation orientation);
    // Calls nest: notifications stop after as many ends as begins.
    void beginGeneratingDeviceOrientationNotifications() { ++m_orientationNotificationRequests; }
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const { return m_orientationNotificationRequests > 0; }

private:
    Device() = default;

    std::string m_model { "iPhone" };
    std::string m_systemName { "iPhone OS" };
    std::string m_systemVersion { "5.1" };
    UserInterfaceIdiom m_idiom { UserInterfaceIdiom::Phone };
    Orientation m_orientation { Orientation::LandscapeLeft };
    int m_orientationNotificationRequests { 0 };
};

}
