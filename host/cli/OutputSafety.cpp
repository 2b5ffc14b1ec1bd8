/*
 * Asks the imaging kernel whether a 24-bit raster fits its pixel limit, and compares two paths by
 * file identity.
 */
#include "OutputSafety.h"

#include <sys/stat.h>

#include "ImagingKernel.h"

bool RasterFits(std::int32_t width, std::int32_t height, std::string* error) {
  const std::int32_t rc = ImagingKernel::CheckBitmapSize(width, height, 24);
  if (rc == SUCCESS) return true;
  *error = "a raster of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is over the limit of " + std::to_string(ImagingKernel::kMaxBitmapPixels) +
           " pixels (" + DescribeResult(rc) + ")";
  return false;
}

bool IsSameFile(const std::string& input, const std::string& output) {
  struct stat in, out;
  // Inode numbers repeat across file systems, so the device must match too; a failed stat on
  // either path gives false.
  return ::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 &&
         in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}
