/*
 * Tests the ticket side of the feedback client: custom-field models parsed from JSON, the form
 * parameters built for a ticket, a full ticket creation against the local FeedbackTestService, and
 * custom fields read from the client config. The creation test points the session's config at the
 * service's site and test keys, sends the ticket, and pumps the run loop until TicketRecorder
 * hears a ticket or an error. It then inspects the single form request the service recorded.
 */
#include "src/feedback/FdTicket.hpp"

#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using Service = lctest::FeedbackTestService;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Delegate that keeps the created ticket and every error; created lets the pump stop on success.
struct TicketRecorder : FdTicket::Delegate {
    bool created { false };
    std::shared_ptr<FdTicket> ticket;
    std::vector<plat::Error> errors;
    void didCreateTicket(const std::shared_ptr<FdTicket>& created_) override
    {
        created = true;
        ticket = created_;
    }
    void didReceiveError(const plat::Error& error) override { errors.push_back(error); }
};

TEST(FdCustomField, ValuesMakeAFieldPredefined)
{
    struct Case {
        const char* json;
        std::vector<std::string> values;
    };
    // Only entries whose "value" is a string are kept, in order. An empty, null, missing or
    // object-typed possible_values gives no values.
    const Case cases[] = {
        { R"({"id":3,"name":"Device","possible_values":[{"value":"Phone"},{"value":"Tablet"}]})", { "Phone", "Tablet" } },
        // Entries without a text value are skipped.
        { R"({"id":3,"name":"Device","possible_values":[{"label":"x"},null,{"value":7},{"value":"Tablet"}]})", { "Tablet" } },
        { R"({"id":3,"name":"Device","possible_values":[]})", {} },
        { R"({"id":3,"name":"Device","possible_values":null})", {} },
        { R"({"id":3,"name":"Device"})", {} },
        { R"({"id":3,"name":"Device","possible_values":{"value":"Phone"}})", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        FdCustomField field(JSONValue(c.json).value());
        EXPECT_EQ(field.fieldId(), 3);
        EXPECT_EQ(field.name(), "Device");
        EXPECT_EQ(field.values(), c.values);
        // A field counts as predefined exactly when it has at least one value.
        EXPECT_EQ(field.isPredefined(), !c.values.empty());
    }
    // A null name reads as no name at all, not as an empty string.
    EXPECT_FALSE(FdCustomField(JSONValue(R"({"id":null,"name":null})").value()).name());
}

TEST(FdTicket, ParametersKeepTheCustomFieldsOrderAndSendEmptyTextForNothing)
{
    // A missing message or email is sent as an empty string, so both keys appear, message first,
    // even when nothing was given.
    EXPECT_EQ(FdTicket::parametersForTicket("Crashes on start", std::nullopt, {}),
        (plat::Dictionary { { "ticket[message]", plat::Value("Crashes on start") }, { "email", plat::Value("") } }));
    EXPECT_EQ(FdTicket::parametersForTicket(std::nullopt, std::nullopt, {}),
        (plat::Dictionary { { "ticket[message]", plat::Value("") }, { "email", plat::Value("") } }));
    plat::Dictionary fields { { "Zone", plat::Value("EU") }, { "App version", plat::Value("2.1") } };
    // Custom fields follow in the dictionary's insertion order (Zone before App version, not
    // sorted), each under ticket[custom_field_values][name].
    EXPECT_EQ(FdTicket::parametersForTicket("m", "a@b.c", fields).keys(),
        (std::vector<std::string> { "ticket[message]", "email", "ticket[custom_field_values][Zone]",
            "ticket[custom_field_values][App version]" }));
}

TEST(FdTicket, SentSignedWithCustomFieldsInOrder)
{
    Service service;
    FdSession::currentSession().setConfig(FdConfig::configWithSite("localhost", Service::kConsumerKey, Service::kConsumerSecret));
    auto recorder = std::make_shared<TicketRecorder>();
    plat::Dictionary fields { { "Zone", plat::Value("EU & more") }, { "Device", plat::Value("Phone") } };
    // The message contains "=" and a field value contains "&"; both are compared verbatim below,
    // so form encoding must carry them through unchanged.
    FdTicket::createWithMessage("It stops recording = bad", "visitor@example.com", fields, recorder);
    // Stops on the first answer, whether success or error.
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->created || !recorder->errors.empty(); }));
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_TRUE(recorder->ticket);
    // No refusals: the service accepted the request as sent with the test consumer key and secret.
    EXPECT_TRUE(service.refusals().empty());
    ASSERT_EQ(service.forms().size(), 1u);
    const Service::FormRequest form = service.forms().front();
    EXPECT_EQ(form.method, "POST");
    EXPECT_EQ(form.path, "/api/v1/tickets.json");
    EXPECT_EQ(form.parameters,
        (Parameters { { "ticket[message]", "It stops recording = bad" }, { "email", "visitor@example.com" },
            { "ticket[custom_field_values][Zone]", "EU & more" }, { "ticket[custom_field_values][Device]", "Phone" } }));
    // Over http, as every model request of the class.
    EXPECT_EQ(service.plain.requestCount(), 1u);
}

TEST(FdClientConfig, CustomFieldsBecomeModels)
{
    // Two custom fields, of which only the one with a possible value is predefined.
    FdClientConfig config(JSONValue(R"({"custom_fields":[{"id":1,"name":"Zone","possible_values":[{"value":"EU"}]},
        {"id":2,"name":"Notes"}]})")
                              .value());
    ASSERT_EQ(config.customFields().size(), 2u);
    EXPECT_TRUE(config.customFields()[0]->isPredefined());
    EXPECT_FALSE(config.customFields()[1]->isPredefined());
    // A null custom_fields list gives no fields.
    EXPECT_TRUE(FdClientConfig(JSONValue(R"({"custom_fields":null})").value()).customFields().empty());
}

}
