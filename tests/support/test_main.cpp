// The tests' main(): GoogleTest and the layer's test set-up.
#include <gtest/gtest.h>

#include "platform/testing/testing.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  AfxTestInit(argc, argv);
  return RUN_ALL_TESTS();
}
