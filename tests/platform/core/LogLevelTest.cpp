// The log's levels: a normal run prints warnings and errors, marked as
// such, and debug lines only when asked for; libxml2's messages come at
// their own level from any thread, and parsers that asked for quiet stay so.

#include "platform/core/LogLevel.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/XMLParser.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class LogLevelTest : public ::testing::Test {
protected:
    void SetUp() override { m_threshold = plat::logThreshold(); }
    void TearDown() override { plat::setLogThreshold(m_threshold); }

    // The lines `work` prints on standard error.
    static std::vector<std::string> printedLines(const std::function<void()>& work)
    {
        ::testing::internal::CaptureStderr();
        work();
        std::istringstream printed(::testing::internal::GetCapturedStderr());
        std::vector<std::string> lines;
        for (std::string line; std::getline(printed, line);)
            lines.push_back(line);
        return lines;
    }

private:
    plat::LogLevel m_threshold {};
};

void logOneOfEach()
{
    plat::logf("intensity changed to %.2f", 0.5);
    plat::log("cross your fingers");
    plat::logWarning("thumbnail not written");
    plat::logErrorf("cannot save %d settings", 3);
}

}

TEST_F(LogLevelTest, EachThresholdPrintsItsLevelsAndAboveWithTheirNames)
{
    using plat::LogLevel;
    struct Case {
        LogLevel threshold;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        { LogLevel::Warning, { "lenscrest: warning: thumbnail not written", "lenscrest: error: cannot save 3 settings" } },
        { LogLevel::Debug,
            { "lenscrest: intensity changed to 0.50", "lenscrest: cross your fingers", "lenscrest: warning: thumbnail not written",
                "lenscrest: error: cannot save 3 settings" } },
        { LogLevel::Error, { "lenscrest: error: cannot save 3 settings" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(int(test.threshold));
        plat::setLogThreshold(test.threshold);
        EXPECT_EQ(printedLines(logOneOfEach), test.printed);
    }
}

TEST_F(LogLevelTest, ACaptureTakesEveryLevelWhateverTheThreshold)
{
    plat::setLogThreshold(plat::LogLevel::Error);
    std::vector<std::string> captured;
    const auto printed = printedLines([&] {
        plat::LogCapture capture;
        logOneOfEach();
        captured = capture.lines();
    });
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(captured, (std::vector<std::string> { "intensity changed to 0.50", "cross your fingers", "thumbnail not written", "cannot save 3 settings" }));
}

TEST_F(LogLevelTest, Libxml2sMessagesComeAtTheirLevelFromAnyThreadAndQuietParsersStayQuiet)
{
    plat::setLogThreshold(plat::LogLevel::Debug);
    // Bytes the declared encoding cannot convert: libxml2 says so on its
    // own channel, an error.
    const std::string undecodable = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81\x20\xa0\xff\xfc</a>";
    const auto onThisThread = printedLines([&] {
        plat::XMLParser parser { std::string_view(undecodable) };
        EXPECT_FALSE(parser.parse());
    });
    // A thread libxml2 has not seen before routes its messages too.
    const auto onAnotherThread = printedLines([&] {
        std::thread([&] {
            plat::XMLParser parser { std::string_view(undecodable) };
            EXPECT_FALSE(parser.parse());
            EXPECT_TRUE(parser.parserError());
        }).join();
    });
    for (const auto* lines : { &onThisThread, &onAnotherThread }) {
        ASSERT_FALSE(lines->empty());
        EXPECT_TRUE(lines->front().starts_with("lenscrest: error: libxml2: input conversion failed")) << lines->front();
        // Then what it did about it ("encoder error"), as errors or, from
        // the channel that carries no level, as warnings.
        for (const auto& line : *lines)
            EXPECT_TRUE(line.starts_with("lenscrest: error: libxml2: ") || line.starts_with("lenscrest: warning: libxml2: ")) << line;
    }

    // A property list asks libxml2 for no messages and still learns why its
    // parse failed; the SAX parser still collects its own errors.
    const auto quiet = printedLines([&] {
        plat::Error error;
        EXPECT_FALSE(plat::PropertyList::parse("<plist><dict><key>a</dict></plist>", &error));
        const std::string reason = error.userInfo.get("NSDebugDescription").stringValue().value_or("");
        EXPECT_NE(reason.find("at line 1"), std::string::npos) << reason;
        plat::XMLParser mismatch { std::string_view("<a>\n</b>") };
        EXPECT_FALSE(mismatch.parse());
        ASSERT_TRUE(mismatch.parserError());
        EXPECT_EQ(mismatch.parserError()->code, 76);
    });
    EXPECT_EQ(quiet, std::vector<std::string> {});
}
