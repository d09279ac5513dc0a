// A raster program that hangs: it reads nothing, writes nothing and never exits by itself.
#include <unistd.h>

int main() {
  for (;;) pause();
}
