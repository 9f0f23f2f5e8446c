// Demonstration: system probes (processor time, page faults, memory values,
// temperatures, time texts) and the message ring between two threads.

#include <ctime>
#include <string>

#include "gallery.h"

namespace {

struct RingDemo {
  msgring ring;
  int produced = 0;
};

// One producer thread counting into the ring; the main thread takes the
// messages and shows them.
void *produce(void *argument) {
  auto *demo = static_cast<RingDemo *>(argument);
  for (int i = 1; i <= 5; i++) {
    msgring_put(&demo->ring, "message %d from the worker thread", i);
    sleep_seconds(0.05);
  }
  return nullptr;
}

void run_probes() {
  double mem_total = 0, mem_available = 0;
  parseProcFile("/proc/meminfo", "MemTotal:", &mem_total, "MemAvailable:", &mem_available, nullptr);
  char now[20];
  time_text(time(nullptr), now);
  int cpu = cpu_temperature();

  RingDemo demo;
  msgring_init(&demo.ring, 3);
  pthread_t producer = start_joinable_thread(produce, &demo);
  std::string messages;
  for (int got = 0; got < 5;) {
    char *m = msgring_get(&demo.ring);
    if (!m) {
      pumping_sleep(0.01);
      continue;
    }
    messages += std::string("  ") + m + "\n";
    zmem_free(m);
    got++;
  }
  join_thread(producer);
  msgring_free(&demo.ring);

  gallery_status("System probes: %s", now);
  zmessage_OK(gallery_window(),
              "time: %s\nprocessor seconds: %.3f\npage faults per second: %d\n"
              "memory: %.0f MB, available %.0f MB\nprocessor temperature: %s\n\n"
              "message ring (3 slots, 5 messages):\n%s",
              now, process_cpu_seconds(), pagefaultrate(), mem_total / 1024, mem_available / 1024,
              cpu ? std::to_string(cpu).append(" C").c_str() : "no sensor", messages.c_str());
}

}  // namespace

GALLERY_DEMO(probes, "System probes", "demo.png",
             "processor time, memory, temperature and a message ring between threads", run_probes);
