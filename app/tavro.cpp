// The engine program. The two builds differ only in TAVRO_DISPLAY_MODE_SWITCH.
#include "app/main.h"

int main(int argc, char** argv) {
    return tavro::app::Main(argc, argv, TAVRO_DISPLAY_MODE_SWITCH != 0);
}
