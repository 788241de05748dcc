// The system report written to the log at start-up: engine version, processors,
// operating system, processor features and measured clock speed.
#pragma once

namespace mirel {

constexpr const char* MIREL_VERSION_TEXT = "3.10c";

// Fills Engine().system.osDescription, Engine().system.logicalProcessors, Engine().system.cpuLevel,
// Engine().system.cpuSpeedMHz and the processor feature flags, logs the report, and sets the multimedia timer to its
// finest period (ended by EndFineTimerPeriod).
void WriteSystemReport(void);
void EndFineTimerPeriod(void);

// "Windows<word>": the version word for a platform id and version numbers.
const char* WindowsVersionWord(unsigned platform, unsigned major, unsigned minor, char serviceLetter,
                               const char** extra);

}  // namespace mirel
