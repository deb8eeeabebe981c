// The control descriptors: each binds one group of dialog controls to one setting.
#pragma once

#include "win16/types.h"

namespace driver {

enum ControlKind : WORD {
  kCheckBox = 1,
  kScrollGroup = 2,
  kRadioGroup = 3,
  kComboBox = 4,
};

struct ControlDescriptor {
  WORD kind;
  WORD controlId;
  WORD labelId;
  WORD editId;
  INT16 minimum;
  INT16 maximum;
  INT16 lineStep;
  INT16 pageStep;
  INT16* valueTable;
  INT16 position;
  INT16 value;
  char valueFormat[80];
  char labelFormat[80];
};

// Indices in the control table.
enum ControlIndex {
  kModeControl = 0,
  kScaleControl = 1,
  kResolutionControl = 2,
  kAutoBackgroundControl = 3,
  kInverseControl = 4,
  kMirrorControl = 5,
  kBrightnessControl = 6,
  kContrastControl = 7,
  kControlCount = 8,
};

struct ControlState {
  ControlDescriptor descriptors[kControlCount];
  ControlDescriptor* table[kControlCount + 1];  // the eight descriptors, then the end mark
  INT16 modeValueTable[6];
};

// Fills `state` with the built-in descriptors; the table and the mode descriptor point into `state`.
void InitialControlState(ControlState& state);

}  // namespace driver
