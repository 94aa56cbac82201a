// apps/lenscrest/feedback.script, run on the launched application the way
// the host runs it, against the loopback feedback service: the settings'
// Support button to an idea's comments and back.

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/host/HostScript.hpp"
#include "platform/ui/Application.hpp"
#include "src/feedback/FdSession.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Service = lctest::FeedbackTestService;

// The application's resources with the service's key and secret in its
// information list.
std::filesystem::path resourcesForService()
{
    // The copy symlinks every resource except Info.plist, which is rewritten with the service's
    // key and secret. The source tree stays untouched while the application reads the test
    // credentials.
    const auto source = lctest::sourceDir() / "resources";
    const auto copy = lctest::testHome() / "resources";
    std::filesystem::create_directories(copy);
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
        if (entry.path().filename() != "Info.plist")
            std::filesystem::create_symlink(entry.path(), copy / entry.path().filename());
    }
    auto info = plat::PropertyList::readFile(source / "Info.plist");
    EXPECT_TRUE(info && info->dictionaryIf());
    // If the list cannot be read, the failure is already recorded. An empty dictionary is then
    // written, so the copy still holds the two keys.
    plat::Dictionary fields = info && info->dictionaryIf() ? *info->dictionaryIf() : plat::Dictionary {};
    fields.set("IdeawellAPIKey", plat::Value(std::string(Service::kConsumerKey)));
    fields.set("IdeawellAPISecret", plat::Value(std::string(Service::kConsumerSecret)));
    plat::PropertyList::writeFile(fields, copy / "Info.plist");
    return copy;
}

// Launches the application against the service and runs the named script
// of apps/lenscrest in a folder of its own, which it answers.
std::filesystem::path runFeedbackScript(const char* name)
{
    // The service hosts file also names the feedback site.
    const auto hostsFile = plat::libraryDirectory() / plat::ServiceHosts::kFileName;
    // The existing hosts entries are kept, and only the feedback site is pointed at localhost,
    // where the loopback service answers.
    auto hosts = plat::PropertyList::readFile(hostsFile);
    EXPECT_TRUE(hosts && hosts->dictionaryIf());
    plat::Dictionary withSite = hosts && hosts->dictionaryIf() ? *hosts->dictionaryIf() : plat::Dictionary {};
    withSite.set(plat::ServiceHosts::kFeedback, plat::Value(std::string("http://localhost")));
    plat::PropertyList::writeFile(withSite, hostsFile);
    // The third argument, 1, overwrites any earlier value, so each launch reads this test's
    // resource copy.
    setenv("LENSCREST_RESOURCES", resourcesForService().c_str(), 1);

    cameratest::useSteppedCameras();
    // The default is stored before the delegate is created, so launch reads it.
    plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", plat::Value("NO"));
    auto delegate = std::make_shared<LenscrestAppDelegate>();
    plat::Application::sharedApplication().setDelegate(delegate);
    EXPECT_TRUE(plat::Application::sharedApplication().launch());
    // The main loop runs for one second so launch finishes before the script starts driving it.
    plat::RunLoop::main().runFor(1);

    const auto here = std::filesystem::current_path();
    const auto shots = lctest::testHome() / "shots";
    std::filesystem::create_directories(shots);
    // The script runs with the shots folder as its working directory, which is where keepShots
    // later looks for its screenshots. The old directory is restored afterwards, whether or not
    // the script ran.
    EXPECT_EQ(::chdir(shots.c_str()), 0);
    std::string error;
    auto script = plat::HostScript::load(lctest::sourceDir() / "apps/lenscrest" / name, &error);
    EXPECT_TRUE(script) << error;
    // A script that failed to load is not run. Its error has already been reported.
    if (script) {
        EXPECT_TRUE(script->run(&error)) << error;
    }
    EXPECT_EQ(::chdir(here.c_str()), 0);
    return shots;
}

// Keeps each screenshot as a test artifact, checking that it was written.
void keepShots(const std::filesystem::path& shots, std::initializer_list<const char*> names)
{
    const auto kept = lctest::artifactsDir();
    for (const char* shot : names) {
        // Each shot must decode to a non-empty image before it is copied. It is kept as
        // script-<name>, replacing any copy from an earlier run.
        auto image = plat::Image::fromFile(shots / shot);
        ASSERT_TRUE(image) << shot;
        EXPECT_FALSE(image->isEmpty()) << shot;
        std::filesystem::copy_file(shots / shot, kept / (std::string("script-") + shot),
            std::filesystem::copy_options::overwrite_existing);
    }
}

// "GET /path -> 200" for each request the service logged.
std::vector<std::string> requestsOf(const Service& service)
{
    std::vector<std::string> paths;
    for (const std::string& line : service.requestLog()) {
        auto path = line.find('/', line.find("://") + 3);
        paths.push_back(line.substr(0, line.find(' ')) + " " + line.substr(path, line.find_first_of("? ", path) - path)
            + line.substr(line.rfind(" -> ")));
    }
    return paths;
}

}

TEST(FeedbackScriptTest, APersonOpensSupportReadsIdeasAndCommentsAndCloses)
{
    // The service is created before launch, so the application's first requests find it listening.
    Service service;
    auto shots = runFeedbackScript("feedback.script");
    keepShots(shots, { "feedback-connecting.png", "feedback-welcome.png", "feedback-list.png", "feedback-list-more.png", "feedback-details.png", "feedback-comments.png", "feedback-closed.png" });
    // The roads' signed requests, in order, all answered.
    EXPECT_EQ(requestsOf(service), (std::vector<std::string> {
                                       "GET /api/v1/oauth/request_token.json -> 200",
                                       "GET /api/v1/client.json -> 200",
                                       "GET /api/v1/forums/12/suggestions.json -> 200",
                                       "GET /api/v1/forums/12/suggestions.json -> 200",
                                       "GET /api/v1/forums/12/suggestions/1/comments.json -> 200",
                                   }));
    // No request was refused, in addition to each logged one being answered with 200.
    EXPECT_TRUE(service.refusals().empty());
    auto camera = LenscrestViewController::sharedInstance();
    // Nothing is left presented over the camera screen, so the script's close returned all the
    // way.
    EXPECT_FALSE(camera->presentedViewController());
}

TEST(FeedbackScriptTest, APersonUsesTheContactFormSignsInReadsTheirProfileAndStartsAnIdea)
{
    Service service;
    auto shots = runFeedbackScript("feedback-forms.script");
    keepShots(shots, { "forms-contact.png", "forms-answers.png", "forms-email.png", "forms-sent.png", "forms-footer.png", "forms-sign-in.png", "forms-sign-in-found.png", "forms-password.png", "forms-signed-in.png", "forms-profile.png", "forms-profile-edit.png", "forms-search.png", "forms-search-add.png", "forms-new-idea.png" });
    // client.json is fetched a second time, right after authorize, so signing in reloads the
    // client before the user's profile and ideas are fetched.
    EXPECT_EQ(requestsOf(service), (std::vector<std::string> {
                                       "GET /api/v1/oauth/request_token.json -> 200",
                                       "GET /api/v1/client.json -> 200",
                                       "GET /api/v1/instant_answers/search.json -> 200",
                                       "POST /api/v1/tickets.json -> 200",
                                       "GET /api/v1/users/discover.json -> 200",
                                       "GET /api/v1/oauth/authorize.json -> 200",
                                       "GET /api/v1/client.json -> 200",
                                       "GET /api/v1/users/current.json -> 200",
                                       "GET /api/v1/forums/12/users/8/suggestions.json -> 200",
                                       "GET /api/v1/forums/12/suggestions.json -> 200",
                                       "GET /api/v1/forums/12/suggestions/search.json -> 200",
                                   }));
    EXPECT_TRUE(service.refusals().empty());
}
