/*
 * Installs a capture runtime-error handler. It replaces the failed kind of device with the
 * synthetic devices of that kind. It then shows an alert once per failed device, resigning and
 * restoring the active state around the alert.
 */
#include "platform/host/CaptureFailureAlert.hpp"

#include "platform/core/Log.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"

#include <set>
#include <string>

namespace plat {

void installCaptureFailureAlert()
{
    // A movie is the camera and the microphone at once, and fails as both:
    // one alert for it.
    auto told = std::make_shared<std::set<std::string>>();
    CaptureDevice::setRuntimeErrorHandler([told](const std::shared_ptr<CaptureDevice>& device, const Error& error) {
        const MediaType failedType = device->mediaType();
        std::vector<std::shared_ptr<CaptureDevice>> devices;
        // The new list keeps every device of another media type and adds the synthetic devices of
        // the failed type in place of the failed ones.
        for (auto& kept : CaptureDevice::devices())
            if (!kept->hasMediaType(failedType))
                devices.push_back(kept);
        for (auto& synthetic : CaptureDevice::syntheticDevices())
            if (synthetic->hasMediaType(failedType))
                devices.push_back(synthetic);
        CaptureDevice::setDevices(std::move(devices));
        // `told` holds the IDs already alerted. A repeat, such as a movie failing as the
        // microphone after failing as the camera, is only logged.
        if (!told->insert(device->uniqueID()).second) {
            log(error.localizedDescription());
            return;
        }

        Application& application = Application::sharedApplication();
        // The state is read before resignActive changes it, so the application becomes active
        // again only if it was active.
        const bool wasActive = application.applicationState() == Application::State::Active;
        application.resignActive();
        auto alert = std::make_shared<AlertView>(
            std::string(failedType == MediaType::Video ? "Camera stopped" : "Microphone stopped"),
            error.localizedDescription(), std::weak_ptr<AlertViewDelegate>(), std::string("OK"));
        alert->show();
        if (wasActive)
            application.becomeActive();
    });
}

}
