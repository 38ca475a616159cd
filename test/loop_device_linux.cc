// Loop devices through the ioctls of /dev/loop-control and of the device,
// without losetup: LOOP_CTL_GET_FREE names a free device, which another
// program may take first (LOOP_SET_FD then fails with EBUSY, and the next
// free one is asked for).

#include "test/loop_device_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace loop {

namespace {

constexpr int kAttempts = 20;

std::string Failed(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

LoopDevice::LoopDevice(const std::string& image) {
  if (geteuid() != 0) {
    failure_ = "a loop device needs root";
    return;
  }
  int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  int file = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (control < 0 || file < 0) {
    failure_ = Failed(control < 0 ? "no loop devices (/dev/loop-control)"
                                  : "cannot open " + image);
  }
  for (int attempt = 0; failure_.empty() && attempt < kAttempts; ++attempt) {
    int number = ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) {
      failure_ = Failed("no free loop device");
      break;
    }
    std::string path = "/dev/loop" + std::to_string(number);
    int device = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (device < 0 || ioctl(device, LOOP_SET_FD, file) != 0) {
      if (device >= 0) close(device);
      if (errno == EBUSY || errno == ENOENT) continue;
      failure_ = Failed("cannot attach " + path);
      break;
    }
    loop_info64 info = {};
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (ioctl(device, LOOP_SET_STATUS64, &info) != 0) {
      failure_ = Failed("cannot set up " + path);
      ioctl(device, LOOP_CLR_FD, 0);
      close(device);
      break;
    }
    path_ = path;
    device_ = device;
  }
  if (path_.empty() && failure_.empty()) failure_ = "every loop device busy";
  if (control >= 0) close(control);
  if (file >= 0) close(file);
}

LoopDevice::~LoopDevice() {
  if (device_ >= 0) close(device_);
}

}  // namespace loop
