/*
 * Answers device identity and system figures for the camera code. The machine identifier comes
 * from a mutex-guarded override, then the environment, then the simulator default. It is
 * classified by exact names, then ordered prefix rules, then a simulator check on screen width.
 * Memory, CPU and socket-buffer figures come from sysconf and kernel files, clamped to 32 bits,
 * and disk figures from statvfs on the home folder.
 */
#include "src/camera/DeviceHardware.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/ui/Screen.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DeviceHardware {

namespace {

// Indexed by PlatformType value, so its 22 names stay in the enum's order, 0 through 21.
constexpr std::array<const char*, 22> kPlatformNames {
    "Unknown iOS device",
    "iPhone Simulator",
    "iPhone Simulator",
    "iPad Simulator",
    "iPhone 1G",
    "iPhone 3G",
    "iPhone 3GS",
    "iPhone 4",
    "iPhone 4S",
    "iPod touch 1G",
    "iPod touch 2G",
    "iPod touch 3G",
    "iPod touch 4G",
    "iPad 1G",
    "iPad 2G",
    "iPad 3G",
    "Apple TV 2G",
    "Unknown Apple TV",
    "Unknown iPhone",
    "Unknown iPod",
    "Unknown iPad",
    "iFPGA",
};

// The rules put numbered families before the bare family names, so "iPhone3,1" is an iPhone 4
// while "iPhone5,1" falls through to Unknown iPhone.
struct PrefixRule {
    const char* prefix;
    PlatformType type;
};

// Tried in this order after the exact names; the first match decides.
constexpr PrefixRule kPrefixRules[] {
    { "iPhone2", kiPhone3GS },
    { "iPhone3", kiPhone4 },
    { "iPhone4", kiPhone4S },
    { "iPod1", kiPod1G },
    { "iPod2", kiPod2G },
    { "iPod3", kiPod3G },
    { "iPod4", kiPod4G },
    { "iPad1", kiPad1G },
    { "iPad2", kiPad2G },
    { "iPad3", kiPad3G },
    { "AppleTV2", kAppleTV2G },
    { "iPhone", kUnknowniPhone },
    { "iPod", kUnknowniPod },
    { "iPad", kUnknowniPad },
};

constexpr const char* kSimulatorMachine = "x86_64";

std::mutex s_machineMutex;
std::optional<std::string> s_machine;

enum HardwareSelector : unsigned {
    kMaxSocketBuffer = 1,
    kPhysicalMemory = 5,
    kUserMemory = 6,
    kBusFrequency = 14,
    kCpuFrequency = 15,
};

// Caps at 4294967295, e.g. 8 GiB of memory (8589934592 bytes) reads as 0xFFFFFFFF.
unsigned clampToUnsigned(std::uint64_t value)
{
    return value > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max() : unsigned(value);
}

// Reads the first unsigned number in the file; a missing file or text that isn't a number gives
// nullopt.
std::optional<std::uint64_t> readNumberFile(const char* path)
{
    std::ifstream file(path);
    std::uint64_t value = 0;
    if (file >> value)
        return value;
    return std::nullopt;
}

std::optional<struct statvfs> homeFileSystem()
{
    struct statvfs info { };
    if (statvfs(plat::applicationHome().c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

}

void setMachineIdentifier(std::optional<std::string> machine)
{
    std::lock_guard lock(s_machineMutex);
    s_machine = std::move(machine);
}

std::string getSysInfoByName(std::string_view name)
{
    if (name == "hw.machine") {
        std::lock_guard lock(s_machineMutex);
        if (s_machine)
            return *s_machine;
        if (const char* configured = std::getenv("LENSCREST_MACHINE_ID"); configured && *configured)
            return configured;
        return kSimulatorMachine;
    }
    if (name == "hw.model") {
        std::ifstream product("/sys/class/dmi/id/product_name");
        std::string model;
        if (std::getline(product, model) && !model.empty())
            return model;
        // An unreadable or empty product name falls back to the machine identifier; this inner
        // call takes the lock itself, and none is held here.
        return getSysInfoByName("hw.machine");
    }
    return {};
}

std::string platform() { return getSysInfoByName("hw.machine"); }
std::string hwmodel() { return getSysInfoByName("hw.model"); }

unsigned getSysInfo(unsigned selector)
{
    auto pageSize = std::uint64_t(sysconf(_SC_PAGESIZE));
    switch (selector) {
    case kPhysicalMemory:
        // Pages times page size in bytes, e.g. 2,000,000 pages of 4096 bytes is 8,192,000,000,
        // which clamps to 0xFFFFFFFF.
        return clampToUnsigned(std::uint64_t(sysconf(_SC_PHYS_PAGES)) * pageSize);
    case kUserMemory:
        return clampToUnsigned(std::uint64_t(sysconf(_SC_AVPHYS_PAGES)) * pageSize);
    // e.g. 2,400,000 kHz gives 2,400,000,000 Hz, still under the 32-bit cap; an unreadable file
    // gives 0.
    case kCpuFrequency:
        // The kernel gives kHz.
        if (auto kiloHertz = readNumberFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
            return clampToUnsigned(*kiloHertz * 1000);
        return 0;
    case kMaxSocketBuffer:
        return clampToUnsigned(readNumberFile("/proc/sys/net/core/rmem_max").value_or(0));
    // No source is read for bus frequency, so it and any unknown selector answer 0.
    case kBusFrequency:
    default:
        return 0;
    }
}

unsigned cpuFrequency() { return getSysInfo(kCpuFrequency); }
unsigned busFrequency() { return getSysInfo(kBusFrequency); }
unsigned totalMemory() { return getSysInfo(kPhysicalMemory); }
unsigned userMemory() { return getSysInfo(kUserMemory); }
unsigned maxSocketBufferSize() { return getSysInfo(kMaxSocketBuffer); }

std::optional<std::uint64_t> totalDiskSpace()
{
    auto info = homeFileSystem();
    if (!info)
        return std::nullopt;
    return std::uint64_t(info->f_blocks) * info->f_frsize;
}

std::optional<std::uint64_t> freeDiskSpace()
{
    auto info = homeFileSystem();
    if (!info)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, so this can be below the file
    // system's raw free space.
    return std::uint64_t(info->f_bavail) * info->f_frsize;
}

PlatformType platformTypeForMachine(std::string_view machine, std::optional<double> screenWidth)
{
    if (machine == "iFPGA")
        return kiFPGA;
    if (machine == "iPhone1,1")
        return kiPhone1G;
    if (machine == "iPhone1,2")
        return kiPhone3G;
    for (const auto& rule : kPrefixRules) {
        if (machine.starts_with(rule.prefix))
            return rule.type;
    }
    // "x86_64" needs its own test because it doesn't end in "86". A missing screen reads as width
    // 0, so "i386" with no screen is the iPhone simulator and with width 1024 the iPad one.
    if (machine.ends_with("86") || machine == "x86_64")
        return screenWidth.value_or(0) < 768.0 ? kiPhoneSimulatoriPhone : kiPhoneSimulatoriPad;
    return kUnknownDevice;
}

PlatformType platformType()
{
    return platformTypeForMachine(platform(), plat::Screen::mainScreen().bounds().width());
}

std::string platformStringForType(unsigned type)
{
    // Numbers outside the table, such as 22, fall back to entry 0.
    return type < kPlatformNames.size() ? kPlatformNames[type] : kPlatformNames[kUnknownDevice];
}

std::string platformString() { return platformStringForType(platformType()); }

std::optional<std::string> macaddress() { return macaddressOfInterface("en0"); }

std::optional<std::string> macaddressOfInterface(const std::string& interfaceName)
{
    if (if_nametoindex(interfaceName.c_str()) == 0) {
        plat::log("Error: if_nametoindex error");
        return std::nullopt;
    }
    // A datagram socket only to carry the ioctl; it is closed before the result is checked, so it
    // is released on both paths.
    int socketHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) {
        plat::log("Error: sysctl, take 1");
        return std::nullopt;
    }
    ifreq request {};
    // `request` is zero-filled, so copying at most IFNAMSIZ − 1 bytes keeps the name terminated.
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    int result = ioctl(socketHandle, SIOCGIFHWADDR, &request);
    close(socketHandle);
    if (result != 0) {
        plat::log("Error: sysctl, take 2");
        return std::nullopt;
    }
    auto* bytes = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
    // The first six bytes of the hardware address, in uppercase hex joined by colons.
    return plat::format("%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
}

}
