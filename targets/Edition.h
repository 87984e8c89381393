// The build-time edition switch: false for the full edition, true for the pedal edition.
#pragma once

#ifndef VARELIN_PEDAL_EDITION
 #error "VARELIN_PEDAL_EDITION must be set by the build (0 for the full edition, 1 for the pedal edition)"
#endif

inline constexpr bool pedalEdition = VARELIN_PEDAL_EDITION != 0;
