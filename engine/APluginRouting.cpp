/*
 * Decides which module slots a parameter value reaches and delivers it there. The table of
 * parameter ranges is expanded once into a short entry list per parameter, so that delivering a
 * value later needs no search, only a walk over that parameter's entries. The modules must exist
 * before the expansion, because each one is told which parameter feeds which of its slots.
 * Modulation destinations are set up separately: the matrix learns the parameter, its destination
 * index and its curve mode.
 */
#include "engine/APlugin.h"

#include "engine/Module.h"
#include "engine/ModuleMatrix.h"

namespace {

// Consecutive parameters first..last go to consecutive slots of one module, from firstSlot on.
// Rows of one parameter keep their order (drift, arp_speed and arp_swing reach several modules).
struct RouteRow {
    // Both ends are included, so a row for a single parameter has first equal to last.
    int first;
    int last;
    // Used as an index into the engine's module array without a null check, so every module named
    // in the table has to be in place.
    int module;
    // The slot rises in step with the parameter: in a row with firstSlot 4, the third parameter
    // lands in slot 6.
    int firstSlot;
};

// These values must agree with APlugin::ModuleNumber, since they index the same array. Number 23,
// the external controller module, is absent because no row feeds it; setParameter moves its wheel
// rows directly.
enum : int {
    M_MIDI = 0, M_LFO1 = 1, M_LFO2 = 2, M_LFO3 = 3, M_LFO4 = 4, M_ENV1 = 5, M_ENV2 = 6, M_ENV3 = 7, M_ENV4 = 8,
    M_OSC1 = 9, M_OSC2 = 10, M_OSC3 = 11, M_OSC4 = 12, M_MIX = 13, M_FILTER = 14, M_SHAPER = 15,
    M_PHASER = 16, M_CHORUS = 17, M_DELAY = 18, M_REVER = 19, M_COMP = 20, M_EQ = 21, M_PERF = 22,
    M_STP1 = 24, M_STP2 = 25, M_ARP = 26,
};

// A module's slot order often differs from the parameter order, which is why one oscillator needs
// several rows: its slots 10, 11 and 13 are filled by separate ranges. When a parameter is
// inserted inside a range, every later parameter of that row moves up one slot, so the row has to
// be split or the module's slots changed with it.
const RouteRow kRouteTable[] = {
    {P::mode, P::poly, M_MIDI, 0},
    {P::bend_up, P::bend_dn, M_MIDI, 5},
    {P::glide_log, P::glide, M_MIDI, 2},
    {P::drift, P::drift, M_MIDI, 4},
    {P::drift, P::drift, M_LFO1, 10},
    {P::drift, P::drift, M_LFO2, 10},
    {P::drift, P::drift, M_LFO3, 10},
    {P::drift, P::drift, M_LFO4, 10},
    {P::x_comp, P::x_comp, M_COMP, 0},
    {P::volume, P::volume, M_EQ, 13},
    {P::eq_power, P::eq_power, M_EQ, 0},
    {P::eq_low_frq, P::eq_hi_lev, M_EQ, 4},
    {P::mix_osc1, P::mix_osc4, M_MIX, 4},
    {P::osc1_type, P::osc1_udet, M_OSC1, 0},
    {P::osc1_uwid, P::osc1_uwid, M_OSC1, 13},
    {P::osc1_ucnt, P::osc1_uoct, M_OSC1, 11},
    {P::osc1_uden, P::osc1_uden, M_OSC1, 10},
    {P::osc1_pan, P::osc1_pan, M_MIX, 0},
    {P::osc1_ana, P::osc1_key, M_OSC1, 14},
    {P::osc1_mixto, P::osc1_mixto, M_MIX, 8},
    {P::osc2_type, P::osc2_udet, M_OSC2, 0},
    {P::osc2_uwid, P::osc2_uwid, M_OSC2, 13},
    {P::osc2_ucnt, P::osc2_uoct, M_OSC2, 11},
    {P::osc2_uden, P::osc2_uden, M_OSC2, 10},
    {P::osc2_pan, P::osc2_pan, M_MIX, 1},
    {P::osc2_ana, P::osc2_key, M_OSC2, 14},
    {P::osc2_mixto, P::osc2_mixto, M_MIX, 9},
    {P::osc3_type, P::osc3_udet, M_OSC3, 0},
    {P::osc3_uwid, P::osc3_uwid, M_OSC3, 13},
    {P::osc3_ucnt, P::osc3_uoct, M_OSC3, 11},
    {P::osc3_uden, P::osc3_uden, M_OSC3, 10},
    {P::osc3_pan, P::osc3_pan, M_MIX, 2},
    {P::osc3_ana, P::osc3_key, M_OSC3, 14},
    {P::osc3_mixto, P::osc3_mixto, M_MIX, 10},
    {P::osc4_type, P::osc4_udet, M_OSC4, 0},
    {P::osc4_uwid, P::osc4_uwid, M_OSC4, 13},
    {P::osc4_ucnt, P::osc4_uoct, M_OSC4, 11},
    {P::osc4_uden, P::osc4_uden, M_OSC4, 10},
    {P::osc4_pan, P::osc4_pan, M_MIX, 3},
    {P::osc4_ana, P::osc4_key, M_OSC4, 14},
    {P::osc4_mixto, P::osc4_mixto, M_MIX, 11},
    {P::flt1_type, P::flt2_res, M_FILTER, 2},
    {P::flt_rout, P::flt_link, M_FILTER, 0},
    {P::flt_balance, P::flt_balance, M_FILTER, 11},
    {P::flt_keytrack, P::flt_keytrack, M_FILTER, 10},
    {P::env1_att, P::env1_rel_crv, M_ENV1, 0},
    {P::env2_att, P::env2_rel_crv, M_ENV2, 0},
    {P::env3_att, P::env3_rel_crv, M_ENV3, 0},
    {P::env4_att, P::env4_rel_crv, M_ENV4, 0},
    {P::lfo1_rate, P::lfo1_fadein, M_LFO1, 0},
    {P::lfo2_rate, P::lfo2_fadein, M_LFO2, 0},
    {P::lfo3_rate, P::lfo3_fadein, M_LFO3, 0},
    {P::lfo4_rate, P::lfo4_fadein, M_LFO4, 0},
    {P::shp_mode, P::shp_band, M_SHAPER, 0},
    {P::shp_drive, P::shp_wet, M_SHAPER, 3},
    {P::shp_hq, P::shp_hq, M_SHAPER, 2},
    {P::phs_stages, P::phs_wet, M_PHASER, 0},
    {P::chr_delay, P::chr_delay, M_CHORUS, 1},
    {P::chr_mode, P::chr_mode, M_CHORUS, 0},
    {P::chr_fback, P::chr_wet, M_CHORUS, 2},
    {P::del_timeL, P::del_stimeR, M_DELAY, 2},
    {P::del_pingpong, P::del_sync, M_DELAY, 0},
    {P::del_rate, P::del_rate, M_DELAY, 7},
    {P::del_fback, P::del_fback, M_DELAY, 6},
    {P::del_wide, P::del_wide, M_DELAY, 9},
    {P::del_modulate, P::del_modulate, M_DELAY, 8},
    {P::del_color, P::del_wet, M_DELAY, 10},
    {P::rev_mode, P::rev_sync, M_REVER, 0},
    {P::rev_pretime, P::rev_pretime, M_REVER, 3},
    {P::rev_pretimeS, P::rev_pretimeS, M_REVER, 2},
    {P::rev_damp, P::rev_wet, M_REVER, 4},
    {P::osc1_mute, P::osc4_mute, M_MIX, 12},
    {P::stp1_start1, P::stp1_time, M_STP1, 0},
    {P::stp1_mode, P::stp1_loop, M_STP1, 83},
    {P::stp1_hold1, P::stp1_hold16, M_STP1, 90},
    {P::stp2_start1, P::stp2_time, M_STP2, 0},
    {P::stp2_mode, P::stp2_loop, M_STP2, 83},
    {P::stp2_hold1, P::stp2_hold16, M_STP2, 90},
    {P::arp_on, P::arp_length, M_ARP, 48},
    {P::arp_speed, P::arp_speed, M_STP1, 82},
    {P::arp_speed, P::arp_speed, M_STP2, 82},
    {P::arp_speed, P::arp_speed, M_ARP, 50},
    {P::arp_swing, P::arp_swing, M_STP1, 89},
    {P::arp_swing, P::arp_swing, M_STP2, 89},
    {P::arp_swing, P::arp_swing, M_ARP, 51},
    {P::arp_mode, P::arp_mode, M_ARP, 52},
    {P::arp_octave, P::arp_octave, M_ARP, 54},
    {P::arp_velocity, P::arp_velocity, M_ARP, 53},
    {P::arp_wrap, P::arp_wrap, M_ARP, 55},
    {P::arp_vel1, P::arp_vel16, M_ARP, 32},
    {P::arp_hold1, P::arp_hold16, M_ARP, 16},
    {P::arp_note1, P::arp_note16, M_ARP, 0},
    {P::shp_mute, P::shp_mute, M_SHAPER, 9},
    {P::phs_mute, P::phs_mute, M_PHASER, 7},
    {P::chr_mute, P::chr_mute, M_CHORUS, 9},
    {P::del_mute, P::del_mute, M_DELAY, 12},
    {P::rev_mute, P::rev_mute, M_REVER, 9},
    {P::warm, P::warm, M_EQ, 1},
    {P::boost, P::boost, M_EQ, 3},
    {P::soft, P::soft, M_EQ, 2},
    {P::macro1, P::macro4, M_PERF, 0},
    {P::pitch_shift, P::pitch_fine, M_MIDI, 7},
};

// Curve modes of the parameters whose modulation is shaped (all others use mode 0).
struct CurveRow {
    int parameter;
    // Handed to the matrix as it is when the destination is mapped.
    int curveMode;
};
// Each parameter appears once; if one were listed twice, the later row would win, as the lookup
// does not stop at the first match.
const CurveRow kCurveModes[] = {
    {P::osc1_note, 1},  {P::osc2_note, 1},  {P::osc3_note, 1},  {P::osc4_note, 1},
    {P::flt1_cut, 2},   {P::flt2_cut, 2},
    {P::osc1_ctrlB, 3}, {P::osc2_ctrlB, 3}, {P::osc3_ctrlB, 3}, {P::osc4_ctrlB, 3},
    {P::osc1_wtmix, 4}, {P::osc2_wtmix, 4}, {P::osc3_wtmix, 4}, {P::osc4_wtmix, 4},
};

}  // namespace

// Meant to run once, on empty routes: the counts are not reset here, so a second run would append
// the same entries again and values would be delivered twice.
void APlugin::buildParameterRoutes() {
    for (const RouteRow& row : kRouteTable) {
        for (int p = row.first; p <= row.last; ++p) {
            ParameterRoute& r = routes[p];
            // A full route drops the further rows without a message, and the module is not told of
            // the parameter either. Drift alone needs five entries, one for the MIDI module and
            // one for each LFO, so the limit must not fall below five.
            if (r.count >= ParameterRoute::kMaxEntries)
                continue;
            const int slot = row.firstSlot + (p - row.first);
            r.module[r.count] = row.module;
            r.slot[r.count] = slot;
            ++r.count;
            // Gives the module the reverse link, from slot to parameter, in the same step, so that
            // both directions agree.
            modules[row.module]->registerParameter(slot, p);
        }
    }
}

// Needs the matrix to exist already, as it is used without a check.
void APlugin::initMatrixDestinations() {
    for (const MatrixParameterRow& row : kMatrixParameterRows) {
        // Parameters missing from the curve table keep mode 0.
        int curve = 0;
        for (const CurveRow& c : kCurveModes)
            if (c.parameter == row.parameter)
                curve = c.curveMode;
        // Option values count from 1 and destination indexes from 0, so option 5 becomes
        // destination 4.
        matrix->mapParameter(row.parameter, row.optionValue - 1, curve);
    }
}

// Does no range check of its own; setParameter rejects a bad index before calling it. The value
// goes unchanged to every entry in table order, so one change of arp_speed reaches slot 82 of both
// steppers and then slot 50 of the arpeggiator. With a count of 0 nothing is sent.
void APlugin::routeValue(int index, float value) {
    const ParameterRoute& r = routes[index];
    for (int i = 0; i < r.count; ++i)
        modules[r.module[i]]->setParameter(r.slot[i], value);
}
