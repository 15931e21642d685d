#pragma once

#include <vector>

// Descriptors held back from the start for the close that the system asks for. A process at its
// open-files limit (a leak, a low limit) could otherwise open neither the data file nor the file
// that takes the measurements in its place, nor its log, and the libraries below it end the
// program outright when a pipe or an event descriptor cannot be had. Release() gives them back,
// first thing when that close begins, so that whatever the close needs finds them free.
class SpareDescriptors {
public:
    // Opens up to `count` descriptors on /dev/null (fewer when the limit is already near).
    explicit SpareDescriptors(int count);
    ~SpareDescriptors();
    SpareDescriptors(const SpareDescriptors&) = delete;
    SpareDescriptors& operator=(const SpareDescriptors&) = delete;

    void Release();

private:
    std::vector<int> m_fds;
};
