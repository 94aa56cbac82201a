/*
 * Tests the keychain wrapper that keeps OAuth sign-ins: storing, replacing, reading and removing
 * one password per service and account in an in-memory store. It also checks that empty names and
 * empty passwords are refused, and that the store's own failure status comes back as the error
 * code. The last test goes through the sign-in screen's class operations. These use a process-wide
 * default keychain to save an authentication's persistence string, restore it into another
 * authentication and remove it again.
 */
#include "src/google/signin/FtOAuthKeychain.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Keychain.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

plat::Data bytes(std::string_view text)
{
    return plat::Data(text.begin(), text.end());
}

// An authentication whose token and secret hold characters such as &, / and =, so a save and
// restore has to survive escaping.
std::shared_ptr<FtOAuthAuthentication> signedInVimeo()
{
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
    auth->setServiceProvider("Vimeo");
    auth->setAccessToken("token & more");
    auth->setTokenSecret("secret/=");
    return auth;
}

}

TEST(FtOAuthKeychain, StoresReadsAndRemovesOneItemPerServiceAndAccount)
{
    auto store = plat::Keychain::inMemory();
    FtOAuthKeychain keychain(store);
    plat::Error error;

    ASSERT_TRUE(keychain.setPassword("first", "Lenscrest: Vimeo", "OAuth", &error));
    // A second set for the same service and account overwrites the first. The copyMatching check
    // below finds one item holding the service, the account, OAuth again, and the second
    // password's bytes.
    ASSERT_TRUE(keychain.setPassword("second", "Lenscrest: Vimeo", "OAuth", &error)) << "replaces, no duplicate";
    EXPECT_EQ(keychain.passwordForService("Lenscrest: Vimeo", "OAuth"), "second");
    plat::KeychainItem item;
    ASSERT_EQ(store->copyMatching({ "Lenscrest: Vimeo", "OAuth" }, &item), plat::Keychain::kSuccess);
    EXPECT_EQ(item, (plat::KeychainItem { "Lenscrest: Vimeo", "OAuth", "OAuth", bytes("second") }));
    EXPECT_EQ(keychain.passwordForService("Lenscrest: Vimeo", "other"), std::nullopt);

    EXPECT_TRUE(keychain.removePasswordForService("Lenscrest: Vimeo", "OAuth", &error));
    // The error is reset, so the check below sees what the failed read wrote, not what the remove
    // left.
    error = {};
    EXPECT_EQ(keychain.passwordForService("Lenscrest: Vimeo", "OAuth", &error), std::nullopt);
    EXPECT_EQ(error.domain, FtOAuthKeychain::kErrorDomain);
    EXPECT_EQ(error.code, plat::Keychain::kItemNotFound);
    EXPECT_FALSE(keychain.removePasswordForService("Lenscrest: Vimeo", "OAuth", &error));
    EXPECT_EQ(error.code, plat::Keychain::kItemNotFound);
}

TEST(FtOAuthKeychain, RefusesEmptyNamesAndPasswordsAndReportsTheStoresFailures)
{
    auto store = plat::Keychain::inMemory();
    FtOAuthKeychain keychain(store);
    ASSERT_TRUE(keychain.setPassword("kept", "service", "OAuth"));

    struct Case {
        const char* name;
        std::function<bool(plat::Error*)> call;
    };
    // Each call is made twice, once with an error pointer and once with nullptr. It must fail both
    // times without touching the stored item.
    const Case cases[] = {
        { "set, no service", [&](plat::Error* e) { return keychain.setPassword("p", "", "OAuth", e); } },
        { "set, no account", [&](plat::Error* e) { return keychain.setPassword("p", "service", "", e); } },
        { "read, no service", [&](plat::Error* e) { return keychain.passwordForService("", "OAuth", e).has_value(); } },
        { "read, no account", [&](plat::Error* e) { return keychain.passwordForService("service", "", e).has_value(); } },
        { "remove, no service", [&](plat::Error* e) { return keychain.removePasswordForService("", "OAuth", e); } },
        { "remove, no account", [&](plat::Error* e) { return keychain.removePasswordForService("service", "", e); } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        plat::Error error;
        EXPECT_FALSE(row.call(&error));
        EXPECT_EQ(error.domain, "org.lenscrest.FtOAuthKeychain");
        EXPECT_EQ(error.code, -1001);
        EXPECT_FALSE(row.call(nullptr)) << "no error argument is fine too";
    }
    EXPECT_EQ(keychain.passwordForService("service", "OAuth"), "kept") << "refused calls touched nothing";

    // An empty password removes the item and stores none.
    plat::Error error;
    // Setting an empty password returns false with the same refusal code, yet it still deletes the
    // existing item, as the read below shows.
    EXPECT_FALSE(keychain.setPassword("", "service", "OAuth", &error));
    EXPECT_EQ(error.code, -1001);
    EXPECT_EQ(keychain.passwordForService("service", "OAuth"), std::nullopt);

    // Bytes that are no text read as no item.
    ASSERT_EQ(store->add({ "binary", "OAuth", "OAuth", plat::Data { 0xff, 0xfe, 0x00 } }), plat::Keychain::kSuccess);
    EXPECT_EQ(keychain.passwordForService("binary", "OAuth"), std::nullopt);

    // A keychain file that cannot be written: the store's own status.
    auto blocker = lctest::testHome() / "not-a-folder";
    // A plain file is written where the keychain's folder would go. The keychain path below
    // therefore runs through a file, and saving must fail with the store's I/O status.
    std::ofstream(blocker) << "x";
    FtOAuthKeychain unwritable(plat::Keychain::atPath(blocker / "Keychain"));
    error = {};
    EXPECT_FALSE(unwritable.setPassword("p", "service", "OAuth", &error));
    EXPECT_EQ(error.domain, FtOAuthKeychain::kErrorDomain);
    EXPECT_EQ(error.code, plat::Keychain::kIOError);
}

TEST(FtOAuthKeychain, TheScreensClassOperationsSaveRestoreAndRemoveTheToken)
{
    auto store = plat::Keychain::inMemory();
    // The screen's class operations take no keychain argument and use this default, so it must be
    // set before any of them is called.
    FtOAuthKeychain::setDefaultKeychain(std::make_shared<FtOAuthKeychain>(store));
    const std::string name = "Lenscrest: Vimeo";

    auto auth = signedInVimeo();
    ASSERT_TRUE(FtOAuthViewControllerTouch::saveParamsToKeychainForName(name, *auth));
    plat::KeychainItem item;
    ASSERT_EQ(store->copyMatching({ name, "OAuth" }, &item), plat::Keychain::kSuccess);
    // The stored item holds exactly the authentication's persistence response string.
    EXPECT_EQ(std::string(item.password.begin(), item.password.end()), auth->persistenceResponseString());

    auto restored = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
    // A stale token is set first, so the checks below show that the restore replaced it.
    restored->setToken("stale");
    ASSERT_TRUE(FtOAuthViewControllerTouch::authorizeFromKeychainForName(name, *restored));
    EXPECT_TRUE(restored->canAuthorize());
    EXPECT_EQ(restored->accessToken(), "token & more");
    EXPECT_EQ(restored->tokenSecret(), "secret/=");
    EXPECT_EQ(restored->serviceProvider(), "Vimeo");
    // The Google variant builds its own authentication from the same item; its consumer key comes
    // out as anonymous.
    auto google = FtOAuthViewControllerTouch::authForGoogleFromKeychainForName(name);
    EXPECT_TRUE(google->canAuthorize());
    EXPECT_EQ(google->consumerKey(), "anonymous");

    // Without an access token nothing is stored, and the old item goes.
    auto signedOut = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
    signedOut->setToken("request token only");
    EXPECT_FALSE(FtOAuthViewControllerTouch::saveParamsToKeychainForName(name, *signedOut));
    EXPECT_EQ(store->copyMatching({ name, "OAuth" }, &item), plat::Keychain::kItemNotFound);
    // With no item left, restoring fails and leaves restored unable to authorize, even though it
    // held an access token just before.
    EXPECT_FALSE(FtOAuthViewControllerTouch::authorizeFromKeychainForName(name, *restored));
    EXPECT_FALSE(restored->canAuthorize());
    EXPECT_FALSE(restored->token().has_value()) << "restoring clears the old token first";

    // An item that holds no token is no sign-in.
    for (std::string_view text : { "oauth_token_secret=s&email=a%40b.c", "&&=&=x", "oauth_token=" }) {
        SCOPED_TRACE(text);
        store->remove({ name, "OAuth" });
        ASSERT_EQ(store->add({ name, "OAuth", "OAuth", bytes(text) }), plat::Keychain::kSuccess);
        EXPECT_FALSE(FtOAuthViewControllerTouch::authorizeFromKeychainForName(name, *restored));
        EXPECT_FALSE(restored->canAuthorize());
    }

    ASSERT_TRUE(FtOAuthViewControllerTouch::saveParamsToKeychainForName(name, *auth));
    EXPECT_TRUE(FtOAuthViewControllerTouch::removeParamsFromKeychainForName(name));
    // The second remove finds nothing and returns false.
    EXPECT_FALSE(FtOAuthViewControllerTouch::removeParamsFromKeychainForName(name));
    EXPECT_FALSE(FtOAuthViewControllerTouch::authorizeFromKeychainForName(name, *restored));
}
