/*
 * Supplies the program's entry point, which creates and runs one VexmoorApplication.
 */
#include "app/VexmoorApplication.h"

START_JUCE_APPLICATION (VexmoorApplication)
