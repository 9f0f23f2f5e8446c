// vimbra-maps: installs or removes the Vimbra map files from the mounted
// AppImage. Outside an image it only tells how to install system-wide.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "zapp/zapp.h"

int main(int argc, char *argv[]) {
  char share[100];
  const char *here = getenv("HERE");
  snprintf(share, sizeof share, "%s/usr/share/", here ? here : "(null)");
  struct stat st;
  if (!here || stat(share, &st) != 0) {
    zlog(1, "use command: 'sudo make install' or 'sudo make uninstall' \n"
            "to install or uninstall vimbra-map files from this package \n");
    return 0;
  }
  app_startup("vimbra-maps-1.7", nullptr, argc, argv);
  // the installer dialog loop follows start-up once the dialog exists
  return 0;
}
