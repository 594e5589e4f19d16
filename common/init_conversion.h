// init_conversion: frames one conversion run with its start and end report lines.
#pragma once

#include <atomic>
#include <cstdint>

//! Lives exactly as long as one run of the conversion loop: its constructor is the first and its
//! destructor the last thing the run does, also when the run ends through an error. The
//! destructor sets the converter's `finished` flag. `no_com` is kept for the interface: this
//! platform has no per-thread component library to initialise.
class init_conversion {
public:
    //! REQUIRES: `finished` outlives the object.
    init_conversion(std::atomic<bool>* finished, int32_t no_com);
    ~init_conversion();
    init_conversion(const init_conversion&) = delete;
    init_conversion& operator=(const init_conversion&) = delete;

private:
    std::atomic<bool>* finished_;
    int32_t no_com_;
};
