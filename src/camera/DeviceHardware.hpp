#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the device is: its model name from the machine identifier, and a few
// system figures. Linux has no phone model, so the machine identifier is
// whatever was configured (setMachineIdentifier, else $LENSCREST_MACHINE_ID)
// and otherwise "x86_64": the application runs as on the simulator.
namespace DeviceHardware {

enum PlatformType : unsigned {
    kUnknownDevice = 0,
    kiPhoneSimulator = 1,
    kiPhoneSimulatoriPhone = 2,
    kiPhoneSimulatoriPad = 3,
    kiPhone1G = 4,
    kiPhone3G = 5,
    kiPhone3GS = 6,
    kiPhone4 = 7,
    kiPhone4S = 8,
    kiPod1G = 9,
    kiPod2G = 10,
    kiPod3G = 11,
    kiPod4G = 12,
    kiPad1G = 13,
    kiPad2G = 14,
    kiPad3G = 15,
    kAppleTV2G = 16,
    kUnknownAppleTV = 17,
    kUnknowniPhone = 18,
    kUnknowniPod = 19,
    kUnknowniPad = 20,
    kiFPGA = 21,
};

// nullopt goes back to the environment or the simulator default.
void setMachineIdentifier(std::optional<std::string> machine);

// By-name system information: "hw.machine" and "hw.model"; empty for other names.
std::string getSysInfoByName(std::string_view name);
std::string platform(); // "hw.machine"
std::string hwmodel();  // "hw.model"

// Hardware figures by the platform's selector, as 4-byte values; a figure
// too large for 32 bits reads as 0xFFFFFFFF, one this system lacks as 0.
unsigned getSysInfo(unsigned selector);
unsigned cpuFrequency();        // 15
unsigned busFrequency();        // 14
unsigned totalMemory();         // 5
unsigned userMemory();          // 6
unsigned maxSocketBufferSize(); // 1

// Size and free space of the file system holding the home folder.
std::optional<std::uint64_t> totalDiskSpace();
std::optional<std::uint64_t> freeDiskSpace();

// The model family of a machine identifier; `screenWidth` (nullopt: no
// screen) tells the two simulators apart.
PlatformType platformTypeForMachine(std::string_view machine, std::optional<double> screenWidth);
// The model family of this device, with the main screen's width.
PlatformType platformType();
// "Unknown iOS device" for a number outside the table.
std::string platformStringForType(unsigned type);
std::string platformString();

// The hardware address of "en0" as "%02X:%02X:%02X:%02X:%02X:%02X"; nullopt
// (logged) when there is no such interface.
std::optional<std::string> macaddress();
std::optional<std::string> macaddressOfInterface(const std::string& interfaceName);

}
