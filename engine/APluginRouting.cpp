#include "engine/APlugin.h"

#include "engine/Module.h"
#include "engine/ModuleMatrix.h"

namespace {

// Consecutive parameters first..last go to consecutive slots of one module, from firstSlot on.
// Rows of one parameter keep their order (drift, arp_speed and arp_swing reach several modules).
struct RouteRow {
    int first;
    int last;
    int module;
    int firstSlot;
};

enum : int {
    M_MIDI = 0, M_LFO1 = 1, M_LFO2 = 2, M_LFO3 = 3, M_LFO4 = 4, M_ENV1 = 5, M_ENV2 = 6, M_ENV3 = 7, M_ENV4 = 8,
    M_OSC1 = 9, M_OSC2 = 10, M_OSC3 = 11, M_OSC4 = 12, M_MIX = 13, M_FILTER = 14, M_SHAPER = 15,
    M_PHASER = 16, M_CHORUS = 17, M_DELAY = 18, M_REVER = 19, M_COMP = 20, M_EQ = 21, M_PERF = 22,
    M_STP1 = 24, M_STP2 = 25, M_ARP = 26,
};

const RouteRow kRouteTable[] = {
    {0, 1, M_MIDI, 0},          // mode, poly
    {2, 3, M_MIDI, 5},          // bend_up, bend_dn
    {4, 5, M_MIDI, 2},          // glide_log, glide
    {6, 6, M_MIDI, 4},          // drift
    {6, 6, M_LFO1, 10},
    {6, 6, M_LFO2, 10},
    {6, 6, M_LFO3, 10},
    {6, 6, M_LFO4, 10},
    {7, 7, M_COMP, 0},          // x-comp
    {9, 9, M_EQ, 13},           // volume
    {11, 11, M_EQ, 0},          // eq_power
    {12, 20, M_EQ, 4},          // eq_low_frq .. eq_hi_lev
    {21, 24, M_MIX, 4},         // mix_osc1 .. mix_osc4
    {25, 34, M_OSC1, 0},        // osc1_type .. osc1_udet
    {35, 35, M_OSC1, 13},       // osc1_uwid
    {36, 37, M_OSC1, 11},       // osc1_ucnt, osc1_uoct
    {38, 38, M_OSC1, 10},       // osc1_uden
    {39, 39, M_MIX, 0},         // osc1_pan
    {40, 42, M_OSC1, 14},       // osc1_ana .. osc1_key
    {43, 43, M_MIX, 8},         // osc1_mixto
    {44, 53, M_OSC2, 0},
    {54, 54, M_OSC2, 13},
    {55, 56, M_OSC2, 11},
    {57, 57, M_OSC2, 10},
    {58, 58, M_MIX, 1},
    {59, 61, M_OSC2, 14},
    {62, 62, M_MIX, 9},
    {63, 72, M_OSC3, 0},
    {73, 73, M_OSC3, 13},
    {74, 75, M_OSC3, 11},
    {76, 76, M_OSC3, 10},
    {77, 77, M_MIX, 2},
    {78, 80, M_OSC3, 14},
    {81, 81, M_MIX, 10},
    {82, 91, M_OSC4, 0},
    {92, 92, M_OSC4, 13},
    {93, 94, M_OSC4, 11},
    {95, 95, M_OSC4, 10},
    {96, 96, M_MIX, 3},
    {97, 99, M_OSC4, 14},
    {100, 100, M_MIX, 11},
    {101, 108, M_FILTER, 2},    // flt1_type .. flt2_res
    {109, 110, M_FILTER, 0},    // flt_rout, flt_link
    {111, 111, M_FILTER, 11},   // flt_balance
    {112, 112, M_FILTER, 10},   // flt_keytrack
    {113, 122, M_ENV1, 0},      // env1_att .. env1_rel_crv
    {129, 138, M_ENV2, 0},
    {145, 154, M_ENV3, 0},
    {161, 170, M_ENV4, 0},
    {177, 186, M_LFO1, 0},      // lfo1_rate .. lfo1_fadein
    {193, 202, M_LFO2, 0},
    {209, 218, M_LFO3, 0},
    {225, 234, M_LFO4, 0},
    {241, 242, M_SHAPER, 0},    // shp_mode, shp_band
    {243, 248, M_SHAPER, 3},    // shp_drive .. shp_wet
    {249, 249, M_SHAPER, 2},    // shp_hq
    {250, 256, M_PHASER, 0},    // phs_stages .. phs_wet
    {258, 258, M_CHORUS, 1},    // chr_delay
    {259, 259, M_CHORUS, 0},    // chr_mode
    {260, 266, M_CHORUS, 2},    // chr_fback .. chr_wet
    {267, 270, M_DELAY, 2},     // del_timeL .. del_stimeR
    {271, 272, M_DELAY, 0},     // del_pingpong, del_sync
    {273, 273, M_DELAY, 7},     // del_rate
    {274, 274, M_DELAY, 6},     // del_fback
    {275, 275, M_DELAY, 9},     // del_wide
    {276, 276, M_DELAY, 8},     // del_modulate
    {277, 278, M_DELAY, 10},    // del_color, del_wet
    {279, 280, M_REVER, 0},     // rev_mode, rev_sync
    {281, 281, M_REVER, 3},     // rev_pretime
    {282, 282, M_REVER, 2},     // rev_pretimeS
    {283, 287, M_REVER, 4},     // rev_damp .. rev_wet
    {438, 441, M_MIX, 12},      // osc1_mute .. osc4_mute
    {442, 523, M_STP1, 0},      // stp1_start1 .. stp1_time
    {524, 529, M_STP1, 83},     // stp1_mode .. stp1_loop
    {530, 545, M_STP1, 90},     // stp1_hold1 .. stp1_hold16
    {546, 627, M_STP2, 0},
    {628, 633, M_STP2, 83},
    {634, 649, M_STP2, 90},
    {650, 651, M_ARP, 48},      // arp_on, arp_length
    {652, 652, M_STP1, 82},     // arp_speed
    {652, 652, M_STP2, 82},
    {652, 652, M_ARP, 50},
    {653, 653, M_STP1, 89},     // arp_swing
    {653, 653, M_STP2, 89},
    {653, 653, M_ARP, 51},
    {654, 654, M_ARP, 52},      // arp_mode
    {655, 655, M_ARP, 54},      // arp_octave
    {656, 656, M_ARP, 53},      // arp_velocity
    {657, 657, M_ARP, 55},      // arp_wrap
    {658, 673, M_ARP, 32},      // arp_vel1 .. arp_vel16
    {674, 689, M_ARP, 16},      // arp_hold1 .. arp_hold16
    {690, 705, M_ARP, 0},       // arp_note1 .. arp_note16
    {706, 706, M_SHAPER, 9},    // shp_mute
    {707, 707, M_PHASER, 7},    // phs_mute
    {708, 708, M_CHORUS, 9},    // chr_mute
    {709, 709, M_DELAY, 12},    // del_mute
    {710, 710, M_REVER, 9},     // rev_mute
    {711, 711, M_EQ, 1},        // warm
    {712, 712, M_EQ, 3},        // boost
    {713, 713, M_EQ, 2},        // soft
    {714, 717, M_PERF, 0},      // macro1 .. macro4
    {718, 719, M_MIDI, 7},      // pitch_shift, pitch_fine
};

// Curve modes of the parameters whose modulation is shaped (all others use mode 0).
struct CurveRow {
    int parameter;
    int curveMode;
};
const CurveRow kCurveModes[] = {
    {27, 1}, {46, 1}, {65, 1}, {84, 1},    // oscillator pitch
    {103, 2}, {107, 2},                    // cutoffs
    {30, 3}, {49, 3}, {68, 3}, {87, 3},    // CtrlB
    {33, 4}, {52, 4}, {71, 4}, {90, 4},    // wavetable mix
};

}  // namespace

void APlugin::buildParameterRoutes() {
    for (const RouteRow& row : kRouteTable) {
        for (int p = row.first; p <= row.last; ++p) {
            ParameterRoute& r = routes[p];
            if (r.count >= ParameterRoute::kMaxEntries)
                continue;
            const int slot = row.firstSlot + (p - row.first);
            r.module[r.count] = row.module;
            r.slot[r.count] = slot;
            ++r.count;
            modules[row.module]->registerParameter(slot, p);
        }
    }
}

void APlugin::initMatrixDestinations() {
    for (const MatrixParameterRow& row : kMatrixParameterRows) {
        int curve = 0;
        for (const CurveRow& c : kCurveModes)
            if (c.parameter == row.parameter)
                curve = c.curveMode;
        matrix->mapParameter(row.parameter, row.optionValue - 1, curve);
    }
}

void APlugin::routeValue(int index, float value) {
    const ParameterRoute& r = routes[index];
    for (int i = 0; i < r.count; ++i)
        modules[r.module[i]]->setParameter(r.slot[i], value);
}
