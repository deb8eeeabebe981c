#include "driver/ui/control_descriptor.h"

namespace driver {

void InitialControlState(ControlState& state) {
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
  set(kModeControl, kComboBox, 902, 901, 0, 10, 15, 1, 1, state.modeValueTable, 10);
  set(kScaleControl, kScrollGroup, 813, 811, 812, 2, 1620, 1, 10, nullptr, 100);
  set(kResolutionControl, kScrollGroup, 803, 801, 802, 38, 300, 1, 10, nullptr, 100);
  set(kAutoBackgroundControl, kCheckBox, 820, 0, 0, 0, 1, 0, 0, nullptr, 0);
  set(kInverseControl, kCheckBox, 821, 0, 0, 0, 1, 0, 0, nullptr, 0);
  set(kMirrorControl, kCheckBox, 822, 0, 0, 0, 1, 0, 0, nullptr, 0);
  set(kBrightnessControl, kScrollGroup, 842, 840, 841, -127, 127, 1, 1, nullptr, 0);
  set(kContrastControl, kScrollGroup, 832, 830, 831, -127, 127, 1, 1, nullptr, 0);
  for (int i = 0; i < kControlCount; ++i) state.table[i] = &state.descriptors[i];
  state.table[kControlCount] = nullptr;
}

}  // namespace driver
