#pragma once
/*
 * The SDK's logging: a module and a category per line, handed to the
 * platform's sink Logging::Platform::LogV with the module's short name.
 */
#include <stdarg.h>
#include <stdint.h>

namespace chip {
namespace Logging {

enum LogModule : uint8_t {
    kLogModule_NotSpecified = 0,
    kLogModule_DeviceLayer,
    kLogModule_Crypto,
    kLogModule_Zcl,
    kLogModule_AppServer,
    kLogModule_Inet,
    kLogModule_Support,
    kLogModule_FabricProvisioning,
    kLogModule_Max,
};

enum LogCategory : uint8_t {
    kLogCategory_None = 0,
    kLogCategory_Error = 1,
    kLogCategory_Progress = 2,
    kLogCategory_Detail = 3,
    kLogCategory_Automation = 4,
};

/* "-" for an unknown module. */
const char *GetModuleName(LogModule module);
void Log(LogModule module, LogCategory category, const char *format, ...) __attribute__((format(printf, 3, 4)));

namespace Platform {
/* The platform's sink: one line per call. */
void LogV(const char *module, uint8_t category, const char *format, va_list args);
} // namespace Platform

} // namespace Logging
} // namespace chip

#define ChipLogError(MOD, MSG, ...)                                                                                    \
    chip::Logging::Log(chip::Logging::kLogModule_##MOD, chip::Logging::kLogCategory_Error, MSG, ##__VA_ARGS__)
#define ChipLogProgress(MOD, MSG, ...)                                                                                 \
    chip::Logging::Log(chip::Logging::kLogModule_##MOD, chip::Logging::kLogCategory_Progress, MSG, ##__VA_ARGS__)
#define ChipLogDetail(MOD, MSG, ...)                                                                                   \
    chip::Logging::Log(chip::Logging::kLogModule_##MOD, chip::Logging::kLogCategory_Detail, MSG, ##__VA_ARGS__)
#define ChipLogAutomation(MSG, ...)                                                                                    \
    chip::Logging::Log(chip::Logging::kLogModule_Automation, chip::Logging::kLogCategory_Automation, MSG, ##__VA_ARGS__)
