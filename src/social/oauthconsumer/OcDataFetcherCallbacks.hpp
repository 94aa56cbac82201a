#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "src/social/oauthconsumer/OcServiceTicket.hpp"

#include <functional>
#include <memory>
#include <optional>

// What both OAuth fetchers report: a reply (whatever its status) with its
// bytes, or a failure with the error, when there is one.
using OcDidFinishHandler = std::function<void(const std::shared_ptr<OcServiceTicket>& ticket, const plat::Data& data)>;
using OcDidFailHandler
    = std::function<void(const std::shared_ptr<OcServiceTicket>& ticket, const std::optional<plat::Error>& error)>;
