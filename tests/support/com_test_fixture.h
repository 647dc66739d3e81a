#pragma once
#include <gtest/gtest.h>

#include "platform/win/com_init.h"

namespace opcclient {

// Each test is a client thread in the single-threaded apartment, like most OPC clients.
class TComTest : public ::testing::Test {
protected:
    platform::TComInit com_{COINIT_APARTMENTTHREADED};
};

}  // namespace opcclient
