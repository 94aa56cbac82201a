/*
 * Tests the device lookup. Machine identifiers map to a type and then a display name. The current
 * identifier comes from the host, an environment variable or an explicit override, and memory,
 * disk and interface figures come from the host system.
 */
#include "src/camera/DeviceHardware.hpp"

#include "platform/ui/Screen.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace DeviceHardware;

TEST(DeviceHardwareTest, ModelNamesFromMachineIdentifiers)
{
    struct Case {
        const char* machine;
        std::optional<double> screenWidth;
        const char* name;
    };
    // Known numbers within a family get names, and unknown numbers of a known family get "Unknown
    // iPhone", "Unknown iPod" or "Unknown iPad". An unknown family, or a near-miss such as
    // "iFPGA2", gets "Unknown iOS device". Simulator identifiers i386, x86_64 and i686 give "iPad
    // Simulator" at a screen width of 768 or more, and "iPhone Simulator" below it (767.5) or with
    // no width.
    const Case cases[] {
        { "iPhone1,1", 320, "iPhone 1G" },
        { "iPhone1,2", 320, "iPhone 3G" },
        { "iPhone1,3", 320, "Unknown iPhone" },
        { "iPhone2,1", 320, "iPhone 3GS" },
        { "iPhone3,1", 320, "iPhone 4" },
        { "iPhone4,1", 320, "iPhone 4S" },
        { "iPhone5,1", 320, "Unknown iPhone" },
        { "iPod3,1", 320, "iPod touch 3G" },
        { "iPod4,1", 320, "iPod touch 4G" },
        { "iPod7,1", 320, "Unknown iPod" },
        { "iPad1,1", 768, "iPad 1G" },
        { "iPad3,1", 768, "iPad 3G" },
        { "iPad9,1", 768, "Unknown iPad" },
        { "AppleTV2,1", 1280, "Apple TV 2G" },
        { "AppleTV3,1", 1280, "Unknown iOS device" },
        { "iFPGA", 320, "iFPGA" },
        { "iFPGA2", 320, "Unknown iOS device" },
        { "i386", 320, "iPhone Simulator" },
        { "i386", 767.5, "iPhone Simulator" },
        { "x86_64", 768, "iPad Simulator" },
        { "x86_64", std::nullopt, "iPhone Simulator" },
        { "i686", 1024, "iPad Simulator" },
        { "aarch64", 320, "Unknown iOS device" },
        { "", 320, "Unknown iOS device" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platformStringForType(platformTypeForMachine(c.machine, c.screenWidth)), c.name) << c.machine;
    // Type values can also be named directly, without a machine string.
    EXPECT_EQ(platformStringForType(1), "iPhone Simulator");
    EXPECT_EQ(platformStringForType(17), "Unknown Apple TV");
    EXPECT_EQ(platformStringForType(22), "Unknown iOS device");
}

TEST(DeviceHardwareTest, ThisDeviceIsTheSimulatorUnlessConfigured)
{
    // With the variable unset, the identifier is the host's "x86_64", so the name follows the main
    // screen's width; the 480×320 bounds are restored for later tests.
    unsetenv("LENSCREST_MACHINE_ID");
    EXPECT_EQ(platform(), "x86_64");
    EXPECT_EQ(platformString(), "iPhone Simulator");
    plat::Screen::mainScreen().setBounds({ 0, 0, 1024, 768 });
    EXPECT_EQ(platformString(), "iPad Simulator");
    plat::Screen::mainScreen().setBounds({ 0, 0, 480, 320 });

    // The environment variable replaces the host identifier, including for the "hw.machine" query.
    setenv("LENSCREST_MACHINE_ID", "iPad2,1", 1);
    EXPECT_EQ(getSysInfoByName("hw.machine"), "iPad2,1");
    EXPECT_EQ(platformString(), "iPad 2G");

    // An explicit identifier wins over the variable; nullopt drops it, so the variable applies
    // again.
    setMachineIdentifier("iPhone4,1");
    EXPECT_EQ(platformString(), "iPhone 4S");
    EXPECT_EQ(platformType(), kiPhone4S);
    setMachineIdentifier(std::nullopt);
    EXPECT_EQ(platformString(), "iPad 2G");
    unsetenv("LENSCREST_MACHINE_ID");

    // An unknown query name gives "".
    EXPECT_EQ(getSysInfoByName("kern.nothing"), "");
    EXPECT_FALSE(hwmodel().empty());
}

TEST(DeviceHardwareTest, SystemFiguresComeFromTheKernel)
{
    auto pages = std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE));
    // Total memory is physical pages × page size, capped at 0xFFFFFFFF when it does not fit in 32
    // bits.
    EXPECT_EQ(totalMemory(), pages > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(pages));
    EXPECT_GT(userMemory(), 0u);
    EXPECT_LE(userMemory(), totalMemory());
    // Bus frequency is 0 on this host, and the unknown selector 99 gives 0.
    EXPECT_EQ(busFrequency(), 0u);
    EXPECT_EQ(getSysInfo(99), 0u);

    // Both disk figures are optional; here both must be present, with free space no more than the
    // total.
    auto total = totalDiskSpace();
    auto free = freeDiskSpace();
    ASSERT_TRUE(total && free);
    EXPECT_GT(*total, 0u);
    EXPECT_LE(*free, *total);
}

TEST(DeviceHardwareTest, HardwareAddressOfAnInterface)
{
    EXPECT_EQ(macaddressOfInterface("lo"), "00:00:00:00:00:00");
    // An unknown interface gives nullopt rather than a string.
    EXPECT_EQ(macaddressOfInterface("nosuchif0"), std::nullopt);
}
