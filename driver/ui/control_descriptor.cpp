/*
 * Sets up the descriptors that bind dialog controls to settings, then the null-ended pointer table
 * that searches walk. Minimum, maximum and value are in the setting's own units, except for the
 * mode control, which counts in string ids from 10 to 15.
 */
#include "driver/ui/control_descriptor.h"

#include "driver/resources/resource_ids.h"

namespace driver {

void InitialControlState(ControlState& state) {
  // Clearing also empties the format texts, which makes InitRangeControl read them from the dialog
  // template.
  state = ControlState{};
  auto set = [&](ControlIndex index, WORD kind, WORD controlId, WORD labelId, WORD editId, INT16 minimum, INT16 maximum,
                 INT16 lineStep, INT16 pageStep, INT16* valueTable, INT16 value) {
    ControlDescriptor& d = state.descriptors[index];
    d.kind = kind;
    d.controlId = controlId;
    d.labelId = labelId;
    d.editId = editId;
    d.minimum = minimum;
    d.maximum = maximum;
    d.lineStep = lineStep;
    d.pageStep = pageStep;
    d.valueTable = valueTable;
    d.position = 0;
    d.value = value;
  };
  set(kModeControl, kComboBox, kScanModeCombo, kScanModeLabel, 0, kStringLineArt, kStringGrayscale, 1, 1,
      state.modeValueTable, kStringLineArt);
  set(kScaleControl, kScrollGroup, kScaleBar, kScaleLabel, kScaleEdit, 2, 1620, 1, 10, nullptr, 100);
  set(kResolutionControl, kScrollGroup, kResolutionBar, kResolutionLabel, kResolutionEdit, 38, 300, 1, 10, nullptr,
      100);
  set(kAutoBackgroundControl, kCheckBox, kAutoBackgroundCheckBox, 0, 0, 0, 1, 0, 0, nullptr, 0);
  set(kInverseControl, kCheckBox, kInverseCheckBox, 0, 0, 0, 1, 0, 0, nullptr, 0);
  set(kMirrorControl, kCheckBox, kMirrorCheckBox, 0, 0, 0, 1, 0, 0, nullptr, 0);
  set(kBrightnessControl, kScrollGroup, kBrightnessBar, kBrightnessLabel, kBrightnessEdit, -127, 127, 1, 1, nullptr, 0);
  set(kContrastControl, kScrollGroup, kContrastBar, kContrastLabel, kContrastEdit, -127, 127, 1, 1, nullptr, 0);
  // These pointers refer to this very object, so a copy of the state would still point into the
  // original.
  for (int i = 0; i < kControlCount; ++i) state.table[i] = &state.descriptors[i];
  state.table[kControlCount] = nullptr;
}

}  // namespace driver
