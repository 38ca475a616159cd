// A loop device of Linux over an image file, read-only, for the tests of a
// disk as the program's source: a real block device, which only root can
// make. The image is attached to a free loop device of the machine, which
// other programs may use side by side, and the device detaches itself when
// the last descriptor on it closes (LO_FLAGS_AUTOCLEAR), however the test
// ends.

#ifndef SNIPWELL_TEST_LOOP_DEVICE_LINUX_H_
#define SNIPWELL_TEST_LOOP_DEVICE_LINUX_H_

#include <string>

namespace loop {

// A loop device over `image`, held open by the test until the object goes
// away.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  // The device's name (/dev/loopN), or "" when none could be had.
  const std::string& Path() const { return path_; }
  // Why none could be had: the machine lacks something (root, loop devices),
  // or the system refused.
  const std::string& Failure() const { return failure_; }

 private:
  std::string path_;
  std::string failure_;
  int device_ = -1;
};

}  // namespace loop

#endif  // SNIPWELL_TEST_LOOP_DEVICE_LINUX_H_
