/*
 * Builds the client configuration from the service's "/client.json" reply, fetches it, and answers
 * screen-size and orientation questions. The constructor reads the two flags before the nested
 * models, because whether the forum is kept depends on the feedback flag. The model class's
 * single-model hook stores each parsed configuration in the current session before the delegate's
 * callback runs. It sets no failure hook, so errors take the default path to the target.
 * setOrientation writes the orientation to user defaults under kOrientationKey, and getOrientation
 * reads it back.
 */
#include "src/feedback/FdClientConfig.hpp"

#include "platform/core/UserDefaults.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "src/feedback/FdSession.hpp"

#include <algorithm>

namespace {

// Copies the array out; a missing key or any non-array gives an empty list, so the loops below do
// nothing.
plat::Array arrayOrEmpty(const plat::Value& value)
{
    return value.isArray() ? value.asArray() : plat::Array {};
}

bool isLandscapeNow()
{
    return plat::isLandscape(plat::Application::sharedApplication().statusBarOrientation());
}

}

FdClientConfig::FdClientConfig(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
{
    // A missing or null flag leaves the member at its false default.
    if (const plat::Value& tickets = objectOrNilForDict(dictionary, "tickets_enabled"); !tickets.isNull())
        m_ticketsEnabled = tickets.boolValue();
    if (const plat::Value& feedback = objectOrNilForDict(dictionary, "feedback_enabled"); !feedback.isNull())
        m_feedbackEnabled = feedback.boolValue();
    // Relies on feedback_enabled having been read above: with feedback off, the forum stays unset
    // even when the reply carries one.
    if (const plat::Value& forum = objectOrNilForDict(dictionary, "forum"); m_feedbackEnabled && forum.isDictionary())
        m_forum = std::make_shared<FdForum>(forum);
    if (const plat::Value& subdomain = objectOrNilForDict(dictionary, "subdomain"); subdomain.isDictionary())
        m_subdomain = std::make_shared<FdSubdomain>(subdomain);
    for (const plat::Value& field : arrayOrEmpty(dictionary["custom_fields"]))
        m_customFields.push_back(std::make_shared<FdCustomField>(field));
    for (const plat::Value& article : arrayOrEmpty(dictionary["top_articles"]))
        m_topArticles.push_back(std::make_shared<FdArticle>(article));
    for (const plat::Value& suggestion : arrayOrEmpty(dictionary["top_suggestions"]))
        m_topSuggestions.push_back(std::make_shared<FdSuggestion>(suggestion));
    m_clientId = dictionary["id"].integerValue();
}

const FdModelClass& FdClientConfig::modelClass()
{
    static const FdModelClass modelClass {
        "FdClientConfig",
        [](const plat::Value& dictionary) { return std::make_shared<FdClientConfig>(dictionary); },
        [] { return siteURL(); },
        [](const std::shared_ptr<FdBaseModel>& model) {
            // The cast yields null when the model is not an FdClientConfig, and the session then
            // receives that null.
            FdSession::currentSession().setClientConfig(std::dynamic_pointer_cast<FdClientConfig>(model));
        },
        nullptr,
        nullptr,
    };
    return modelClass;
}

std::shared_ptr<RsRequestOperation> FdClientConfig::getWithDelegate(std::shared_ptr<Delegate> delegate)
{
    // The delegate is both the error target and, captured in the callback, the receiver; a reply
    // without an FdClientConfig model arrives as null.
    return FdModelRequests::getPath(modelClass(), apiPath("/client.json"), {},
        FdInvocation { delegate, [delegate](const FdReply& reply) {
                          delegate->didRetrieveClientConfig(std::dynamic_pointer_cast<FdClientConfig>(reply.model));
                      } });
}

// The width and height as the user sees them. Screens differ in their own
// shape (a phone's is upright, our host's lies on its side), so the long side
// is the width exactly while the interface is landscape.
double FdClientConfig::getScreenWidth()
{
    const plat::Rect& bounds = plat::Screen::mainScreen().bounds();
    double shortSide = std::min(bounds.width(), bounds.height());
    double longSide = std::max(bounds.width(), bounds.height());
    // For bounds of 768 by 1024, landscape gives width 1024 and portrait gives 768.
    return isLandscapeNow() ? longSide : shortSide;
}

double FdClientConfig::getScreenHeight()
{
    const plat::Rect& bounds = plat::Screen::mainScreen().bounds();
    double shortSide = std::min(bounds.width(), bounds.height());
    double longSide = std::max(bounds.width(), bounds.height());
    // With the same 768 by 1024 bounds, height is 768 in landscape and 1024 in portrait.
    return isLandscapeNow() ? shortSide : longSide;
}

int FdClientConfig::getOrientation()
{
    const plat::Value& stored = plat::UserDefaults::standardUserDefaults().objectForKey(kOrientationKey);
    // Only a missing or null entry falls back to portrait; any stored integer is returned
    // unchecked.
    return stored.isNull() ? int(plat::InterfaceOrientation::Portrait) : int(stored.integerValue());
}

void FdClientConfig::setOrientation()
{
    plat::UserDefaults::standardUserDefaults().setInteger(kOrientationKey,
        int(plat::Application::sharedApplication().statusBarOrientation()));
}
