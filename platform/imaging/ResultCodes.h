#pragma once
// Result codes shared by the host, the filter and the kernels. Every operation returns one.
#include <cstdint>
#include <string>

inline constexpr std::int32_t SUCCESS = 1;
inline constexpr std::int32_t ERROR_NO_MEMORY = -1;
inline constexpr std::int32_t ERROR_FILE_READ = -7;
inline constexpr std::int32_t ERROR_FILE_WRITE = -8;
inline constexpr std::int32_t ERROR_FILE_FORMAT = -9;
inline constexpr std::int32_t ERROR_INV_PARAMETER = -13;
inline constexpr std::int32_t ERROR_FILE_OPEN = -14;
inline constexpr std::int32_t ERROR_NO_BUFFER = -30;
inline constexpr std::int32_t ERROR_ROOT_NOT_SVG = -771;
inline constexpr std::int32_t ERROR_NO_ROOT = -772;
inline constexpr std::int32_t ERROR_UNSUPPORTED_ELEMENT = -773;
inline constexpr std::int32_t ERROR_DUPLICATE_ATTRIBUTE = -774;
inline constexpr std::int32_t ERROR_NOT_HANDLED = -775;
inline constexpr std::int32_t ERROR_BAD_VALUE = -776;
inline constexpr std::int32_t ERROR_MISSING_ATTRIBUTE = -778;
inline constexpr std::int32_t ERROR_ODD_POINT_COUNT = -780;
inline constexpr std::int32_t ERROR_BAD_POINT_LIST = -781;
// Beyond the specified codes: the host's deadline passed before the work was done. Only a host
// that sets a deadline sees it.
inline constexpr std::int32_t ERROR_TIMEOUT = -782;

// Every function that returns one of these is [[nodiscard]]. A cleanup path (a release, a close
// after the work is done or failed) hands the result of its releases to this instead: releases
// refuse only what is not theirs to release, and the path already holds the result it returns.
inline void IgnoreCleanupResult(std::int32_t /*result*/) {}

// The constant's name ("ERROR_NOT_HANDLED"), or null for a code outside the table.
const char* ResultName(std::int32_t code);
// "ERROR_NOT_HANDLED (-775)"; an unknown code reads "RESULT (-42)".
std::string DescribeResult(std::int32_t code);
