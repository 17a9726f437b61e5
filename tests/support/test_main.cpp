// The tests' main(): GoogleTest and the layer's test set-up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/testing/testing.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  AfxTestInit(argc, argv);
  // No test reads or makes the user's own archive: the default one lies in a folder
  // of the run's.
  char folder[] = "/tmp/tamberlin-data-XXXXXX";
  const bool made = mkdtemp(folder) != nullptr;
  if (made) setenv("XDG_DATA_HOME", folder, 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  if (made) std::filesystem::remove_all(folder, ec);
  return result;
}
