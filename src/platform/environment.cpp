/*
 * Reads environment variables and runs a function on a thread with a stack of the requested size.
 */
#include "platform/platform.h"

#include <cstdlib>
#include <pthread.h>

std::string environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one give the same result.
  return value == nullptr ? std::string() : std::string(value);
}

namespace {

struct StackRequest {
  void (*work)(void*);  // what runs on the large stack
  void* argument;       // what it is given
};

void* runRequest(void* request) {
  const auto* taken = static_cast<const StackRequest*>(request);
  taken->work(taken->argument);
  return nullptr;
}

}  // namespace

void runOnLargeStack(void (*work)(void*), void* argument, std::size_t stackBytes) {
  // May live on this stack frame because the join below outlasts its use by the thread.
  StackRequest request{work, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  // Without a thread the work still runs, on the caller's stack.
  if (pthread_create(&thread, &attributes, runRequest, &request) != 0)
    runRequest(&request);
  else
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}
