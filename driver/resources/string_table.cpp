#include "driver/resources/driver_resources.h"

namespace driver {

std::vector<win16::StringEntry> DriverStringTable() {
  return {
      {1, "DODE DOZ300u Scanner Driver"},
      {2, "DODE DOZ300u"},
      {3, "VERSION %s"},
      {4, " (%d..%d)"},
      {5, "Scanner Ready"},
      {6, "Scanner is Not Ready"},
      {7, "Transmission Error to Scanner"},
      {8, "Scanner Error"},
      {9, "Driver error"},
      {10, "Line Art"},
      {11, "Halftone: 8x8 Fatting"},
      {12, "Halftone: 4x4 Fatting"},
      {13, "Halftone: 4x4 Bayer"},
      {14, "Halftone: 4x4 Vertical"},
      {15, "Grayscale"},
      {16, "Command Error"},
      {17, "Unknown Command"},
      {18, "Parameter Error"},
      {19, "Illegal Window"},
      {20, "Scaling Error"},
      {21, "Paper Jam"},
      {22, "Hardware Failure"},
      {23, "Unknown Error  "},
      {24, "None"},
      {25, "19%2d, Week #%s"},
      {26, "DIRUV.SYS is not present!"},
      {27, "Scan Stopped."},
      {28, "Scan Aborted."},
      {29, "Not enough memory to create image."},
      {30, "Prescan Stopped."},
      {31, "Prescan Aborted."},
      {32, "Not enough memory to create page window."},
      {33, "Error performing Clear Error command."},
      {34, "Error opening the scanner device."},
      {35, "Error setting scan resolution."},
      {36, "Error setting scan scale factor."},
      {37, "Error setting scan parameters."},
      {38, "Error performing Inquire command."},
      {39, "Error reading Inquire data."},
      {40, "Error performing Reset command."},
      {41, "Error reading Image data."},
  };
}

}  // namespace driver
