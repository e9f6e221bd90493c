/*
 * Builds the constant table that defines the synthesizer's parameters and answers questions about
 * it. continuous and stepped make the rows at compile time from shared word lists, and assertions
 * tie their number, order and names to the named indexes, so a mismatch stops the build. At run
 * time defineParameter copies a row into a ParameterInfo record, while other functions find a row
 * by name or turn a value into text. Source and target menus number their items differently from
 * their word positions; vectors and maps made from two run lists translate between them, built on
 * first use and then shared.
 */
#include "core/ParameterTable.h"

#include "core/ParameterEncoding.h"
#include "core/ParameterInfo.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Option-word lists: each word followed by one space. In the target list a run of six tabs marks
// the end of each menu group; every reader skips tabs.
constexpr char kPlayModeWords[] = "mono_1 mono_2 mono_3 mono_4 poly_1 poly_2 ";
// Sixteen positions, where position p shows the number p + 1. The row poly defaults to position 3,
// so a fresh record shows 4 and stores 3 x kStepUnit, about 0.003.
constexpr char kVoiceCountWords[] = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ";
// Thirty-seven positions whose text equals the position, padded to two digits. bend_up and bend_dn
// share the list and both default to position 2, shown as 02. The length also sets how high a
// stored value can go: position 36 is the last one that limitSteppedValue keeps.
constexpr char kBendRangeWords[] = "00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 ";
constexpr char kOffOnWords[] = "off on ";
// Three words with steps 0 encode as 0, 0.5 and 1. The value depends on the length of the list, so
// a fourth word would change the meaning of stored values: 1 now decodes as int(2.99) = 2, hi, and
// would then decode as int(3.99) = 3, the new word.
constexpr char kEqBandWords[] = "low mid hi ";
// Steps 1000 stores a position in units of 1/999 whatever the length of the list, so a word added
// at the end leaves stored values as they are. Vowel, position 6, is stored as about 0.006006 and
// decodes as int(999.99 x 0.006006) = 6.
constexpr char kOscTypeWords[] = "Classic Noise FM AMSync SawPwm HardFM Vowel ";
// The word 0 stands in the middle at position 4, the default of the four oscillator rows. With
// steps 0 it is stored as 4 / 8 = 0.5 and decodes as int(8.99 x 0.5) = 4. The minus signs do no
// harm to the count, since a separator is a dash alone between two spaces.
constexpr char kOctaveWords[] = "-4 -3 -2 -1 0 1 2 3 4 ";
// Twenty-three positions from -11 to 11, so the number shown is the position minus 11. The default
// position 11 is the word 0, stored as 11 / 22 = 0.5. The rows that use it are stepped and still
// carry smoothing 6, so setValue raises their smoothing flag as it does for a continuous row.
constexpr char kSemitoneWords[] = "-11 -10 -9 -8 -7 -6 -5 -4 -3 -2 -1 0 1 2 3 4 5 6 7 8 9 10 11 ";
// Forty-nine positions, because the twelve single dashes only divide the menu and drop out of the
// count. Bass_1 is therefore position 7, directly after Para_4 at 6. A word inserted anywhere but
// at the end shifts the positions behind it, and values already stored would then name other
// waves.
constexpr char kOscWaveWords[] = "Sin Tri TriSine Para_1 Para_2 Para_3 Para_4 - Bass_1 Bass_2 Bass_3 Bass_4 - Piano_A1 Piano_A2 Piano_A3 Piano_A4 - Violin_1 Violin_2 Violin_3 Oboe Sitar Bayan_1 Bayan_2 - Guitar_1 Guitar_2 Guitar_3 - Organ_1 Organ_2 Organ_3 - Brass_1 Brass_2 - Vocal_1 Vocal_2 Vocal_3 Vocal_4 Vocal_5 Vocal_6 - Robo_1 Robo_2 Robo_3 - Synth_1 Synth_2 Synth_3 - Inter_1 Inter_2 - FM_1 FM_2 FM_3 - Alarm_1 Alarm_2 ";
// Position p means p + 1 voices, so the default 0 is 1_Voice. The underscore keeps number and noun
// together; a space there would split them into two positions.
constexpr char kUnisonCountWords[] = "1_Voice 2_Voices 3_Voices 4_Voices 5_Voices 6_Voices 7_Voices 8_Voices 9_Voices ";
// Eighteen positions. Min-Maj7th and Half-Dim7th contain a dash but stay whole, because only a
// dash with a space on both sides is taken for a separator.
constexpr char kUnisonChordWords[] = "1_Octave 2_Octave 3_Octave Major3rd Minor3rd Major7th Dom7th Min-Maj7th Minor7th Minor9th Major9th Dom9th Half-Dim7th Dim7th Sus2 Sus4 Perfect5th Perfect4th ";
// The order must match kFilterModeWordsByType, which filterModeWords indexes by the position in
// this list: Scorpio is 4 in both. flt1_type starts at 1, Perfecto, and flt2_type at 0, off.
constexpr char kFilterTypeWords[] = "off Perfecto Acido Infecto Scorpio Combo Shaper ";
// Two words with steps 0, so serial is stored as 0 and parallel as 1, the same encoding as an
// off/on switch.
constexpr char kFilterRoutingWords[] = "serial parallel ";
// Used by the att_crv and slp_crv rows with steps 0: Lin is 0, Exp 0.5 and Pow 1. The dec_crv and
// rel_crv rows take the next list, whose order differs, so a value can't be copied from one group
// to the other: 0.5 is Exp here and Pow there.
constexpr char kCurveWords[] = "Lin Exp Pow ";
// Exp2 stands first and Exp1 last, so the digits do not follow the positions. env1_dec_crv
// defaults to position 2, Exp1, stored as 2 / 2 = 1, while env2_dec_crv defaults to position 1,
// Pow, stored as 0.5.
constexpr char kDecayCurveWords[] = "Exp2 Pow Exp1 ";
// Twenty-one note lengths in falling order, so a higher position means a shorter note. The LFO
// time rows default to position 1, which is 8/1, the two stepper time rows to 13, which is 1/8,
// and arp_speed to 16, which is 1/16.
constexpr char kLongNoteWords[] = "16/1 8/1 4/1 2/1 1/1 3/4 2/3 1/2 3/8 1/3 1/4 3/16 1/6 1/8 3/32 1/12 1/16 3/64 1/24 1/32 1/64 ";
// The lengths of kLongNoteWords in exact reverse, so position p here is position 20 - p there. The
// delay and reverb rows use it: 1/8 is position 7 here and 13 in the other list. Giving a row the
// other list would keep its values in range but change what they mean.
constexpr char kShortNoteWords[] = "1/64 1/32 1/24 3/64 1/16 1/12 3/32 1/8 1/6 3/16 1/4 1/3 3/8 1/2 2/3 3/4 1/1 2/1 4/1 8/1 16/1 ";
// Like kOscWaveWords with Sqr, S&H and S&G put in after Tri, which makes fifty-two positions. From
// TriSine on, a wave stands three positions higher than in the oscillator list, for example Bass_1
// at 10 instead of 7, so a position can't be passed between the two. The separators stand in other
// places as well, but they take no position.
constexpr char kLfoWaveWords[] = "Sin Tri Sqr S&H S&G - TriSine Para_1 Para_2 Para_3 Para_4 - Bass_1 Bass_2 Bass_3 Bass_4 Piano_A1 Piano_A2 Piano_A3 Piano_A4 - Violin_1 Violin_2 Violin_3 Oboe Sitar Bayan_1 Bayan_2 - Guitar_1 Guitar_2 Guitar_3 Organ_1 Organ_2 Organ_3 - Brass_1 Brass_2 - Vocal_1 Vocal_2 Vocal_3 Vocal_4 Vocal_5 Vocal_6 - Robo_1 Robo_2 Robo_3 - Synth_1 Synth_2 Synth_3 - Inter_1 Inter_2 - FM_1 FM_2 FM_3 - Alarm_1 Alarm_2 ";
// Eleven positions; shp_mode defaults to 1, warm. The plus sign in flt+dcm means nothing to the
// code that splits the list, which looks at spaces, tabs and lone dashes.
constexpr char kShaperModeWords[] = "soft warm hard clip tube1 tube2 tube3 fbtri fbsin flt+dcm dcm ";
// Position p means p + 1 stages for the first six words only. Positions 6 to 8 are the vowel
// words, so the position can't be read as a stage count beyond 5. The default 3 is 4_stages.
constexpr char kPhaserStagesWords[] = "1_stage 2_stages 3_stages 4_stages 5_stages 6_stages vowelLow vowelMid vowelHi ";
// 01 to 06 are positions 0 to 5 and J8 is position 6, the default. It is stored as 6 x kStepUnit,
// about 0.006, because a 1000-step value is not spread over the length of its list. A host that
// sets 1 gets the last word, and 0.006 is what is stored.
constexpr char kChorusModeWords[] = "01 02 03 04 05 06 J8 ";
// Seven positions with plate1 as the default. A value of 0.01 decodes to int(999.99 x 0.01) = 9,
// beyond the last word, so limitSteppedValue replaces it with position 6, aura, stored as about
// 0.006.
constexpr char kReverbModeWords[] = "plate1 plate2 hall sparkles ambience dmension aura ";
// Thirty-three positions once the seven separators are dropped. With the map of parameterItemMap a
// decoded value counts as an item number and not as a position: Random_Unipolar stands at position
// 16 but is item 30. kSourceItemRuns has to change together with this list. The address of this
// array also identifies the source rows, so each of them must use this very constant.
constexpr char kSourceWords[] = "off - Osc1 Osc2 Osc3 Osc4 - Env1 Env2 Env3 Env4 - LFO1 LFO2 LFO3 LFO4 Velocity KeyFollow Random_Bipolar Random_Unipolar - PitchWheel ModWheel Aftertouch FootPedal Breath Expression Sustain - Stepper1 Stepper2 ArpStep - Mod1 Mod2 Mod3 Mod4 - Constant_10% Constant_50% ";
// Two hundred and thirty positions. A tab run is attached to the word after it, and the last run
// ends the text without a space behind it, so no run adds a position. AllOsc_Pitch is at position
// 5, yet its item number is 228, as kTargetItemRuns records; a word put in here needs an item
// number there as well. As with the sources, the address of the array marks the rows that use it.
constexpr char kTargetWords[] = "off Osc1_Amp Osc2_Amp Osc3_Amp Osc4_Amp AllOsc_Pitch \t\t\t\t\t\tOsc1_Pitch Osc1_CtrlA Osc1_CtrlB Osc1_Phase Osc1_Wave Osc1_WTMix Osc1_Detune Osc1_Density Osc1_Wide Osc1_Pan Osc1_Send2FL \t\t\t\t\t\tOsc2_Pitch Osc2_CtrlA Osc2_CtrlB Osc2_Phase Osc2_Wave Osc2_WTMix Osc2_Detune Osc2_Density Osc2_Wide Osc2_Pan Osc2_Send2FL \t\t\t\t\t\tOsc3_Pitch Osc3_CtrlA Osc3_CtrlB Osc3_Phase Osc3_Wave Osc3_WTMix Osc3_Detune Osc3_Density Osc3_Wide Osc3_Pan Osc3_Send2FL \t\t\t\t\t\tOsc4_Pitch Osc4_CtrlA Osc4_CtrlB Osc4_Phase Osc4_Wave Osc4_WTMix Osc4_Detune Osc4_Density Osc4_Wide Osc4_Pan Osc4_Send2FL \t\t\t\t\t\tCutoff_1 Reso_1 Cutoff_2 Reso_2 Filt_Balance \t\t\t\t\t\tEnv1_Att Env1_Dec Env1_Sus Env1_Slt Env1_Sll Env1_Rel Env1_Amt1 Env1_Amt2 \t\t\t\t\t\tEnv2_Att Env2_Dec Env2_Sus Env2_Slt Env2_Sll Env2_Rel Env2_Amt1 Env2_Amt2 \t\t\t\t\t\tEnv3_Att Env3_Dec Env3_Sus Env3_Slt Env3_Sll Env3_Rel Env3_Amt1 Env3_Amt2 \t\t\t\t\t\tEnv4_Att Env4_Dec Env4_Sus Env4_Slt Env4_Sll Env4_Rel Env4_Amt1 Env4_Amt2 AllLFO_Rate \t\t\t\t\t\tLFO1_Rate LFO1_Sym LFO1_Phase LFO1_Form LFO1_Amp LFO1_Amt1 LFO1_Amt2 \t\t\t\t\t\tLFO2_Rate LFO2_Sym LFO2_Phase LFO2_Form LFO2_Amp LFO2_Amt1 LFO2_Amt2 \t\t\t\t\t\tLFO3_Rate LFO3_Sym LFO3_Phase LFO3_Form LFO3_Amp LFO3_Amt1 LFO3_Amt2 \t\t\t\t\t\tLFO4_Rate LFO4_Sym LFO4_Phase LFO4_Form LFO4_Amp LFO4_Amt1 LFO4_Amt2 \t\t\t\t\t\tShp_Drive Shp_Bit Shp_S.Rate Shp_HiCut Shp_LowCut Shp_DryWet \t\t\t\t\t\tPhs_Freq Phs_F.Back Phs_Spread Phs_Rate Phs_Depth Phs_DryWet \t\t\t\t\t\tChr_Delay Chr_FBack Chr_Rate Chr_Depth Chr_Wide Chr_HiCut Chr_LowCut Chr_DryWet \t\t\t\t\t\tDel_DelayL Del_DelayR Del_F.Back Del_Color Del_Wide Del_Modulate Del_Rate Del_DryWet \t\t\t\t\t\tRev_Predelay Rev_Decay Rev_Damp Rev_Color Rev_Wide Rev_DryWet \t\t\t\t\t\tX-Comp Main_Volume EQ_Low_Freq EQ_Low_Q EQ_Low_Level EQ_Mid_Freq EQ_Mid_Q EQ_Mid_Level EQ_Hi_Freq EQ_Hi_Q EQ_Hi_Level \t\t\t\t\t\tSlot1_Amt1 Slot1_Amt2 Slot1_Amt3 Slot1_Amt4 \t\t\t\t\t\tSlot2_Amt1 Slot2_Amt2 Slot2_Amt3 Slot2_Amt4 \t\t\t\t\t\tSlot3_Amt1 Slot3_Amt2 Slot3_Amt3 Slot3_Amt4 \t\t\t\t\t\tSlot4_Amt1 Slot4_Amt2 Slot4_Amt3 Slot4_Amt4 \t\t\t\t\t\tSlot5_Amt1 Slot5_Amt2 Slot5_Amt3 Slot5_Amt4 \t\t\t\t\t\tSlot6_Amt1 Slot6_Amt2 Slot6_Amt3 Slot6_Amt4 \t\t\t\t\t\tSlot7_Amt1 Slot7_Amt2 Slot7_Amt3 Slot7_Amt4 \t\t\t\t\t\tSlot8_Amt1 Slot8_Amt2 Slot8_Amt3 Slot8_Amt4 \t\t\t\t\t\tSlot9_Amt1 Slot9_Amt2 Slot9_Amt3 Slot9_Amt4 \t\t\t\t\t\tSlot10_Amt1 Slot10_Amt2 Slot10_Amt3 Slot10_Amt4 \t\t\t\t\t\tSlot11_Amt1 Slot11_Amt2 Slot11_Amt3 Slot11_Amt4 \t\t\t\t\t\tSlot12_Amt1 Slot12_Amt2 Slot12_Amt3 Slot12_Amt4 \t\t\t\t\t\tSlot13_Amt1 Slot13_Amt2 Slot13_Amt3 Slot13_Amt4 \t\t\t\t\t\tSlot14_Amt1 Slot14_Amt2 Slot14_Amt3 Slot14_Amt4 \t\t\t\t\t\tSlot15_Amt1 Slot15_Amt2 Slot15_Amt3 Slot15_Amt4 \t\t\t\t\t\tGate Swing \t\t\t\t\t\tStepp1_Rate Stepp2_Rate \t\t\t\t\t\tMod1 Mod2 Mod3 Mod4 \t\t\t\t\t\tGlide \t\t\t\t\t\t";
// Three positions with steps 1000, so the stored values are 0, about 0.001 and about 0.002, and
// not 0, 0.5 and 1. Both stepper rows default to position 2, spos.
constexpr char kStepperModeWords[] = "free sync spos ";
// Serves the start and the stop row of each stepper. Start defaults to position 0, shown as 01,
// and stop to position 15, shown as 16, so the defaults span all sixteen steps. The number shown
// is one more than the position.
constexpr char kStepWords[] = "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 ";
// Ten positions. The slash is an ordinary character, so Up/Down and Up/Down2 are single words at
// positions 2 and 3. The row defaults to 0, Up.
constexpr char kArpModeWords[] = "Up Down Up/Down Up/Down2 Down/Up Down/Up2 Random Ordered Step Chord ";
// The number shown is one more than the position, so the default 0 is shown as 01 and the highest
// position is 3.
constexpr char kArpOctaveWords[] = "01 02 03 04 ";
// Five positions; Step+Key and Step+Hold are single words at 3 and 4, not sums of the positions of
// Step, Key and Hold.
constexpr char kArpVelocityWords[] = "Key Hold Step Step+Key Step+Hold ";
// Sixteen numbers followed by the word no at position 16, which is the default of arp_wrap. Taking
// position + 1 as the number shown holds for positions 0 to 15 only.
constexpr char kArpWrapWords[] = "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 no ";
// Forty-nine positions from -24 to 24, so the number shown is the position minus 24. The sixteen
// note rows default to position 24, the word 0, which is stored as 24 / 48 = 0.5 and decodes as
// int(48.99 x 0.5) = 24.
constexpr char kArpNoteWords[] = "-24 -23 -22 -21 -20 -19 -18 -17 -16 -15 -14 -13 -12 -11 -10 -9 -8 -7 -6 -5 -4 -3 -2 -1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 ";
// The number shown is the position minus 64. The default 64 of 129 positions is the word 0, stored
// as 64 / 128 = 0.5. The list has to stay symmetrical: an extra word on one side would move 0 away
// from the value 0.5.
constexpr char kPitchShiftWords[] = "-64 -63 -62 -61 -60 -59 -58 -57 -56 -55 -54 -53 -52 -51 -50 -49 -48 -47 -46 -45 -44 -43 -42 -41 -40 -39 -38 -37 -36 -35 -34 -33 -32 -31 -30 -29 -28 -27 -26 -25 -24 -23 -22 -21 -20 -19 -18 -17 -16 -15 -14 -13 -12 -11 -10 -9 -8 -7 -6 -5 -4 -3 -2 -1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 ";
// With 199 positions the longest list used with steps 0. Position k is stored as k / 198 and
// multiplied by 198.99 when decoded, which gives k + 0.99 x k / 198. The surplus grows from 0 to
// 0.99 and so never reaches the next position: the last word gives 198.99, cut to 198. The default
// 99, the word 0, is stored as 0.5 and gives 99.495, cut to 99.
constexpr char kFinePitchWords[] = "-99 -98 -97 -96 -95 -94 -93 -92 -91 -90 -89 -88 -87 -86 -85 -84 -83 -82 -81 -80 -79 -78 -77 -76 -75 -74 -73 -72 -71 -70 -69 -68 -67 -66 -65 -64 -63 -62 -61 -60 -59 -58 -57 -56 -55 -54 -53 -52 -51 -50 -49 -48 -47 -46 -45 -44 -43 -42 -41 -40 -39 -38 -37 -36 -35 -34 -33 -32 -31 -30 -29 -28 -27 -26 -25 -24 -23 -22 -21 -20 -19 -18 -17 -16 -15 -14 -13 -12 -11 -10 -9 -8 -7 -6 -5 -4 -3 -2 -1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 81 82 83 84 85 86 87 88 89 90 91 92 93 94 95 96 97 98 99 ";

// Words of the filter-mode parameters by filter type (off, Perfecto, Acido, Infecto, Scorpio,
// Combo, Shaper); every list has six value positions.
constexpr const char* kFilterModeWordsByType[] = {
    "- - - - - - ",
    "LP4 BP4 HP4 Peak - - ",
    "LP1 LP2 LP3 LP4 - - ",
    "LP2 BP2 HP2 Notch - - ",
    "RedLP2 RedLP4 BlackLP2 BlackLP4 BlackHP4 BlackBP4 ",
    "Mono_+ Mono_- Stereo_+ Stereo_- - - ",
    "Saturate Foldback - - - - ",
};
// The two filter mode rows carry the list of type 1, Perfecto, because a constant row can't follow
// the selected type. filterModeWords also falls back to it. Since each of the lists has six
// positions, the word count worked out from this one holds for the others too.
constexpr const char* kFilterModeWords = kFilterModeWordsByType[1];

// Item numbers of the source and target menus, in the order of the lists' value positions, as
// runs of consecutive numbers.
struct ItemRun {
    // Both ends belong to the run, so a single number is written with first equal to last, as in
    // {30, 30}.
    int first, last;
};
// Read from left to right, the runs give one item number for each word position. Positions 0 to 15
// are items 0 to 15, position 16, Random_Unipolar, is item 30, and positions 17 to 30 are items 16
// to 29, which makes PitchWheel item 16. The lengths 16 + 1 + 14 + 1 + 1 add up to 33, the number
// of positions in kSourceWords.
constexpr ItemRun kSourceItemRuns[] = {{0, 15}, {30, 30}, {16, 29}, {31, 31}, {32, 32}};
// Together the runs hold each number from 0 to 229 once. Items 224 to 227 are the Wave targets of
// the four oscillators, 228 is AllOsc_Pitch and 229 is AllLFO_Rate, each set between words whose
// numbers run on around it. The end is out of order too: the two stepper rates are 222 and 223,
// followed by Mod1 to Glide as 217 to 221. A number left out would give each later word the item
// number of its neighbour.
constexpr ItemRun kTargetItemRuns[] = {{0, 4},     {228, 228}, {5, 8},     {224, 224}, {9, 18},
                                       {225, 225}, {19, 28},   {226, 226}, {29, 38},   {227, 227},
                                       {39, 81},   {229, 229}, {82, 216},  {222, 223}, {217, 221}};

// The null words mark the row as continuous for the rest of the code: setValue,
// formatParameterText and defineParameter test words and not the kind. Steps 0 keeps the row out
// of parameterStateNames. Smoothing defaults to 0, which means that setValue leaves the smoothing
// flag alone.
constexpr ParameterDefinition continuous(const char* name, float initial, float smoothing = 0.0f) {
    return {name, ParameterKind::Continuous, 0, nullptr, 0, initial, smoothing, 0};
}

// The word count comes from the list itself, at compile time, so a list can be edited without a
// second number to keep in step. The default is a word position and is not checked against the
// length here; a position beyond the end would be pulled back to the last word when the value is
// first limited.
constexpr ParameterDefinition stepped(const char* name, int steps, int defaultIndex, const char* words,
                                      float smoothing = 0.0f) {
    // The kind follows from steps, so the two can't disagree: 1000 gives Stepped1000 and 0 gives
    // SteppedByWords. The 0.0f fills the initial value, which a stepped row does not use because
    // its value is encoded from defaultIndex.
    return {name,         steps != 0 ? ParameterKind::Stepped1000 : ParameterKind::SteppedByWords,
            steps,        words,
            defaultIndex, 0.0f,
            smoothing,    countValuePositions(words)};
}

// One row a parameter, in index order.
constexpr ParameterDefinition kParameterTable[] = {
    stepped("mode", 1000, 4, kPlayModeWords),                     // 0
    stepped("poly", 1000, 3, kVoiceCountWords),                   // 1
    stepped("bend_up", 1000, 2, kBendRangeWords),                 // 2
    stepped("bend_dn", 1000, 2, kBendRangeWords),                 // 3
    stepped("glide_log", 0, 1, kOffOnWords),                      // 4
    continuous("glide", 0.0f),                                    // 5
    stepped("drift", 0, 1, kOffOnWords),                          // 6
    continuous("x-comp", 0.0f, 6),                                // 7
    continuous("velocity", 0.5f),                                 // 8
    continuous("volume", 0.5f, 6),                                // 9
    stepped("eq_band", 0, 0, kEqBandWords),                       // 10
    stepped("eq_power", 0, 0, kOffOnWords),                       // 11
    continuous("eq_low_frq", 0.2f, 6),                            // 12
    continuous("eq_low_Q", 0.54f, 6),                             // 13
    continuous("eq_low_lev", 0.5f, 6),                            // 14
    continuous("eq_mid_frq", 0.5f, 6),                            // 15
    continuous("eq_mid_Q", 0.45f, 6),                             // 16
    continuous("eq_mid_lev", 0.5f, 6),                            // 17
    continuous("eq_hi_frq", 0.53f, 6),                            // 18
    continuous("eq_hi_Q", 0.4f, 6),                               // 19
    continuous("eq_hi_lev", 0.5f, 6),                             // 20
    continuous("mix_osc1", 0.5f, 6),                              // 21
    continuous("mix_osc2", 0.0f, 6),                              // 22
    continuous("mix_osc3", 0.0f, 6),                              // 23
    continuous("mix_osc4", 0.0f, 6),                              // 24
    stepped("osc1_type", 1000, 0, kOscTypeWords),                 // 25
    stepped("osc1_oct", 0, 4, kOctaveWords),                      // 26
    stepped("osc1_note", 0, 11, kSemitoneWords, 6),               // 27
    continuous("osc1_fine", 0.5f),                                // 28
    continuous("osc1_ctrlA", 0.0f, 6),                            // 29
    continuous("osc1_ctrlB", 0.5f, 6),                            // 30
    continuous("osc1_phase", 0.0f),                               // 31
    stepped("osc1_wave", 1000, 0, kOscWaveWords),                 // 32
    continuous("osc1_wtmix", 0.0f, 6),                            // 33
    continuous("osc1_udet", 0.5f),                                // 34
    continuous("osc1_uwid", 0.0f),                                // 35
    stepped("osc1_ucnt", 1000, 0, kUnisonCountWords),             // 36
    stepped("osc1_uoct", 1000, 0, kUnisonChordWords),             // 37
    continuous("osc1_uden", 0.5f),                                // 38
    continuous("osc1_pan", 0.5f, 6),                              // 39
    stepped("osc1_ana", 0, 1, kOffOnWords),                       // 40
    stepped("osc1_inv", 0, 0, kOffOnWords),                       // 41
    stepped("osc1_key", 0, 1, kOffOnWords),                       // 42
    continuous("osc1_mixto", 0.0f, 6),                            // 43
    stepped("osc2_type", 1000, 0, kOscTypeWords),                 // 44
    stepped("osc2_oct", 0, 4, kOctaveWords),                      // 45
    stepped("osc2_note", 0, 11, kSemitoneWords, 6),               // 46
    continuous("osc2_fine", 0.5f),                                // 47
    continuous("osc2_ctrlA", 0.0f, 6),                            // 48
    continuous("osc2_ctrlB", 0.5f, 6),                            // 49
    continuous("osc2_phase", 0.0f),                               // 50
    stepped("osc2_wave", 1000, 0, kOscWaveWords),                 // 51
    continuous("osc2_wtmix", 0.0f, 6),                            // 52
    continuous("osc2_udet", 0.5f),                                // 53
    continuous("osc2_uwid", 0.0f),                                // 54
    stepped("osc2_ucnt", 1000, 0, kUnisonCountWords),             // 55
    stepped("osc2_uoct", 1000, 0, kUnisonChordWords),             // 56
    continuous("osc2_uden", 0.5f),                                // 57
    continuous("osc2_pan", 0.5f, 6),                              // 58
    stepped("osc2_ana", 0, 1, kOffOnWords),                       // 59
    stepped("osc2_inv", 0, 0, kOffOnWords),                       // 60
    stepped("osc2_key", 0, 1, kOffOnWords),                       // 61
    continuous("osc2_mixto", 0.0f, 6),                            // 62
    stepped("osc3_type", 1000, 0, kOscTypeWords),                 // 63
    stepped("osc3_oct", 0, 4, kOctaveWords),                      // 64
    stepped("osc3_note", 0, 11, kSemitoneWords, 6),               // 65
    continuous("osc3_fine", 0.5f),                                // 66
    continuous("osc3_ctrlA", 0.0f, 6),                            // 67
    continuous("osc3_ctrlB", 0.5f, 6),                            // 68
    continuous("osc3_phase", 0.0f),                               // 69
    stepped("osc3_wave", 1000, 0, kOscWaveWords),                 // 70
    continuous("osc3_wtmix", 0.0f, 6),                            // 71
    continuous("osc3_udet", 0.5f),                                // 72
    continuous("osc3_uwid", 0.0f),                                // 73
    stepped("osc3_ucnt", 1000, 0, kUnisonCountWords),             // 74
    stepped("osc3_uoct", 1000, 0, kUnisonChordWords),             // 75
    continuous("osc3_uden", 0.5f),                                // 76
    continuous("osc3_pan", 0.5f, 6),                              // 77
    stepped("osc3_ana", 0, 1, kOffOnWords),                       // 78
    stepped("osc3_inv", 0, 0, kOffOnWords),                       // 79
    stepped("osc3_key", 0, 1, kOffOnWords),                       // 80
    continuous("osc3_mixto", 0.0f, 6),                            // 81
    stepped("osc4_type", 1000, 0, kOscTypeWords),                 // 82
    stepped("osc4_oct", 0, 4, kOctaveWords),                      // 83
    stepped("osc4_note", 0, 11, kSemitoneWords, 6),               // 84
    continuous("osc4_fine", 0.5f),                                // 85
    continuous("osc4_ctrlA", 0.0f, 6),                            // 86
    continuous("osc4_ctrlB", 0.5f, 6),                            // 87
    continuous("osc4_phase", 0.0f),                               // 88
    stepped("osc4_wave", 1000, 0, kOscWaveWords),                 // 89
    continuous("osc4_wtmix", 0.0f, 6),                            // 90
    continuous("osc4_udet", 0.5f),                                // 91
    continuous("osc4_uwid", 0.0f),                                // 92
    stepped("osc4_ucnt", 1000, 0, kUnisonCountWords),             // 93
    stepped("osc4_uoct", 1000, 0, kUnisonChordWords),             // 94
    continuous("osc4_uden", 0.5f),                                // 95
    continuous("osc4_pan", 0.5f, 6),                              // 96
    stepped("osc4_ana", 0, 1, kOffOnWords),                       // 97
    stepped("osc4_inv", 0, 0, kOffOnWords),                       // 98
    stepped("osc4_key", 0, 1, kOffOnWords),                       // 99
    continuous("osc4_mixto", 0.0f, 6),                            // 100
    stepped("flt1_type", 1000, 1, kFilterTypeWords),              // 101
    stepped("flt1_mode", 1000, 0, kFilterModeWords),              // 102
    continuous("flt1_cut", 1.0f, 6),                              // 103
    continuous("flt1_res", 0.0f, 6),                              // 104
    stepped("flt2_type", 1000, 0, kFilterTypeWords),              // 105
    stepped("flt2_mode", 1000, 0, kFilterModeWords),              // 106
    continuous("flt2_cut", 0.5f, 6),                              // 107
    continuous("flt2_res", 0.0f, 6),                              // 108
    stepped("flt_rout", 0, 0, kFilterRoutingWords),               // 109
    stepped("flt_link", 0, 0, kOffOnWords),                       // 110
    continuous("flt_balance", 1.0f, 6),                           // 111
    continuous("flt_keytrack", 0.5f),                             // 112
    continuous("env1_att", 0.005f),                               // 113
    continuous("env1_dec", 0.0f),                                 // 114
    continuous("env1_sus", 1.0f),                                 // 115
    continuous("env1_slt", 0.0f),                                 // 116
    continuous("env1_sll", 0.0f),                                 // 117
    continuous("env1_rel", 0.07f),                                // 118
    stepped("env1_att_crv", 0, 0, kCurveWords),                   // 119
    stepped("env1_dec_crv", 0, 2, kDecayCurveWords),              // 120
    stepped("env1_slp_crv", 0, 0, kCurveWords),                   // 121
    stepped("env1_rel_crv", 0, 0, kDecayCurveWords),              // 122
    stepped("env1_target1", 1000, 0, kTargetWords),               // 123
    continuous("env1_amt1", 0.5f),                                // 124
    continuous("env1_vel1", 0.5f),                                // 125
    stepped("env1_target2", 1000, 0, kTargetWords),               // 126
    continuous("env1_amt2", 0.5f),                                // 127
    continuous("env1_vel2", 0.5f),                                // 128
    continuous("env2_att", 0.0f),                                 // 129
    continuous("env2_dec", 0.0f),                                 // 130
    continuous("env2_sus", 1.0f),                                 // 131
    continuous("env2_slt", 0.0f),                                 // 132
    continuous("env2_sll", 0.0f),                                 // 133
    continuous("env2_rel", 0.07f),                                // 134
    stepped("env2_att_crv", 0, 0, kCurveWords),                   // 135
    stepped("env2_dec_crv", 0, 1, kDecayCurveWords),              // 136
    stepped("env2_slp_crv", 0, 0, kCurveWords),                   // 137
    stepped("env2_rel_crv", 0, 0, kDecayCurveWords),              // 138
    stepped("env2_target1", 1000, 0, kTargetWords),               // 139
    continuous("env2_amt1", 0.5f),                                // 140
    continuous("env2_vel1", 0.5f),                                // 141
    stepped("env2_target2", 1000, 0, kTargetWords),               // 142
    continuous("env2_amt2", 0.5f),                                // 143
    continuous("env2_vel2", 0.5f),                                // 144
    continuous("env3_att", 0.0f),                                 // 145
    continuous("env3_dec", 0.5f),                                 // 146
    continuous("env3_sus", 0.0f),                                 // 147
    continuous("env3_slt", 0.0f),                                 // 148
    continuous("env3_sll", 0.0f),                                 // 149
    continuous("env3_rel", 0.5f),                                 // 150
    stepped("env3_att_crv", 0, 0, kCurveWords),                   // 151
    stepped("env3_dec_crv", 0, 2, kDecayCurveWords),              // 152
    stepped("env3_slp_crv", 0, 1, kCurveWords),                   // 153
    stepped("env3_rel_crv", 0, 0, kDecayCurveWords),              // 154
    stepped("env3_target1", 1000, 45, kTargetWords),              // 155
    continuous("env3_amt1", 0.83f),                               // 156
    continuous("env3_vel1", 0.5f),                                // 157
    stepped("env3_target2", 1000, 0, kTargetWords),               // 158
    continuous("env3_amt2", 0.5f),                                // 159
    continuous("env3_vel2", 0.5f),                                // 160
    continuous("env4_att", 0.0f),                                 // 161
    continuous("env4_dec", 0.0f),                                 // 162
    continuous("env4_sus", 1.0f),                                 // 163
    continuous("env4_slt", 0.0f),                                 // 164
    continuous("env4_sll", 0.0f),                                 // 165
    continuous("env4_rel", 0.07f),                                // 166
    stepped("env4_att_crv", 0, 0, kCurveWords),                   // 167
    stepped("env4_dec_crv", 0, 1, kDecayCurveWords),              // 168
    stepped("env4_slp_crv", 0, 0, kCurveWords),                   // 169
    stepped("env4_rel_crv", 0, 0, kDecayCurveWords),              // 170
    stepped("env4_target1", 1000, 0, kTargetWords),               // 171
    continuous("env4_amt1", 0.5f),                                // 172
    continuous("env4_vel1", 0.5f),                                // 173
    stepped("env4_target2", 1000, 0, kTargetWords),               // 174
    continuous("env4_amt2", 0.5f),                                // 175
    continuous("env4_vel2", 0.5f),                                // 176
    continuous("lfo1_rate", 0.74f),                               // 177
    stepped("lfo1_time", 1000, 1, kLongNoteWords),                // 178
    continuous("lfo1_sym", 0.5f, 3),                              // 179
    stepped("lfo1_sync", 0, 0, kOffOnWords),                      // 180
    stepped("lfo1_mono", 0, 0, kOffOnWords),                      // 181
    continuous("lfo1_morph", 0.5f, 3),                            // 182
    continuous("lfo1_phase", 0.0f),                               // 183
    stepped("lfo1_form", 1000, 1, kLfoWaveWords),                 // 184
    continuous("lfo1_amp", 0.5f),                                 // 185
    continuous("lfo1_fadein", 0.0f),                              // 186
    stepped("lfo1_target1", 1000, 0, kTargetWords),               // 187
    continuous("lfo1_amt1", 0.5f),                                // 188
    continuous("lfo1_vel1", 0.5f),                                // 189
    stepped("lfo1_target2", 1000, 0, kTargetWords),               // 190
    continuous("lfo1_amt2", 0.5f),                                // 191
    continuous("lfo1_vel2", 0.5f),                                // 192
    continuous("lfo2_rate", 0.74f),                               // 193
    stepped("lfo2_time", 1000, 1, kLongNoteWords),                // 194
    continuous("lfo2_sym", 0.5f, 3),                              // 195
    stepped("lfo2_sync", 0, 0, kOffOnWords),                      // 196
    stepped("lfo2_mono", 0, 0, kOffOnWords),                      // 197
    continuous("lfo2_morph", 0.5f, 3),                            // 198
    continuous("lfo2_phase", 0.0f),                               // 199
    stepped("lfo2_form", 1000, 0, kLfoWaveWords),                 // 200
    continuous("lfo2_amp", 0.5f),                                 // 201
    continuous("lfo2_fadein", 0.0f),                              // 202
    stepped("lfo2_target1", 1000, 0, kTargetWords),               // 203
    continuous("lfo2_amt1", 0.5f),                                // 204
    continuous("lfo2_vel1", 0.5f),                                // 205
    stepped("lfo2_target2", 1000, 0, kTargetWords),               // 206
    continuous("lfo2_amt2", 0.5f),                                // 207
    continuous("lfo2_vel2", 0.5f),                                // 208
    continuous("lfo3_rate", 0.74f),                               // 209
    stepped("lfo3_time", 1000, 1, kLongNoteWords),                // 210
    continuous("lfo3_sym", 0.5f, 3),                              // 211
    stepped("lfo3_sync", 0, 0, kOffOnWords),                      // 212
    stepped("lfo3_mono", 0, 0, kOffOnWords),                      // 213
    continuous("lfo3_morph", 0.5f, 3),                            // 214
    continuous("lfo3_phase", 0.0f),                               // 215
    stepped("lfo3_form", 1000, 1, kLfoWaveWords),                 // 216
    continuous("lfo3_amp", 0.5f),                                 // 217
    continuous("lfo3_fadein", 0.0f),                              // 218
    stepped("lfo3_target1", 1000, 0, kTargetWords),               // 219
    continuous("lfo3_amt1", 0.5f),                                // 220
    continuous("lfo3_vel1", 0.5f),                                // 221
    stepped("lfo3_target2", 1000, 0, kTargetWords),               // 222
    continuous("lfo3_amt2", 0.5f),                                // 223
    continuous("lfo3_vel2", 0.5f),                                // 224
    continuous("lfo4_rate", 0.74f),                               // 225
    stepped("lfo4_time", 1000, 1, kLongNoteWords),                // 226
    continuous("lfo4_sym", 0.5f, 3),                              // 227
    stepped("lfo4_sync", 0, 0, kOffOnWords),                      // 228
    stepped("lfo4_mono", 0, 0, kOffOnWords),                      // 229
    continuous("lfo4_morph", 0.49632f, 3),                        // 230
    continuous("lfo4_phase", 0.0f),                               // 231
    stepped("lfo4_form", 1000, 0, kLfoWaveWords),                 // 232
    continuous("lfo4_amp", 0.5f),                                 // 233
    continuous("lfo4_fadein", 0.0f),                              // 234
    stepped("lfo4_target1", 1000, 0, kTargetWords),               // 235
    continuous("lfo4_amt1", 0.5f),                                // 236
    continuous("lfo4_vel1", 0.5f),                                // 237
    stepped("lfo4_target2", 1000, 0, kTargetWords),               // 238
    continuous("lfo4_amt2", 0.5f),                                // 239
    continuous("lfo4_vel2", 0.5f),                                // 240
    stepped("shp_mode", 1000, 1, kShaperModeWords),               // 241
    stepped("shp_band", 0, 0, kOffOnWords),                       // 242
    continuous("shp_drive", 0.0f, 6),                             // 243
    continuous("shp_bit", 1.0f, 6),                               // 244
    continuous("shp_sr", 1.0f, 6),                                // 245
    continuous("shp_hicut", 1.0f, 6),                             // 246
    continuous("shp_lowcut", 0.0f, 6),                            // 247
    continuous("shp_wet", 0.0f, 6),                               // 248
    stepped("shp_hq", 0, 1, kOffOnWords),                         // 249
    stepped("phs_stages", 1000, 3, kPhaserStagesWords),           // 250
    continuous("phs_freq", 0.0f, 6),                              // 251
    continuous("phs_fback", 0.55f, 6),                            // 252
    continuous("phs_spread", 0.5f, 6),                            // 253
    continuous("phs_rate", 0.1f, 6),                              // 254
    continuous("phs_depth", 0.9f, 6),                             // 255
    continuous("phs_wet", 0.0f, 6),                               // 256
    stepped("phs_pre", 0, 0, kOffOnWords),                        // 257
    continuous("chr_delay", 0.5f, 6),                             // 258
    stepped("chr_mode", 1000, 6, kChorusModeWords),               // 259
    continuous("chr_fback", 0.4f, 6),                             // 260
    continuous("chr_rate", 0.5f, 6),                              // 261
    continuous("chr_depth", 0.5f, 6),                             // 262
    continuous("chr_wide", 1.0f, 6),                              // 263
    continuous("chr_hicut", 1.0f, 6),                             // 264
    continuous("chr_lowcut", 0.35f, 6),                           // 265
    continuous("chr_wet", 0.0f, 6),                               // 266
    continuous("del_timeL", 0.4f, 6),                             // 267
    continuous("del_timeR", 0.5f, 6),                             // 268
    stepped("del_stimeL", 1000, 7, kShortNoteWords),              // 269
    stepped("del_stimeR", 1000, 1, kShortNoteWords),              // 270
    stepped("del_pingpong", 0, 1, kOffOnWords),                   // 271
    stepped("del_sync", 0, 1, kOffOnWords),                       // 272
    continuous("del_rate", 0.2f, 6),                              // 273
    continuous("del_fback", 0.5f, 6),                             // 274
    continuous("del_wide", 0.0f, 6),                              // 275
    continuous("del_modulate", 0.05f, 6),                         // 276
    continuous("del_color", 0.5f, 6),                             // 277
    continuous("del_wet", 0.0f, 6),                               // 278
    stepped("rev_mode", 1000, 0, kReverbModeWords),               // 279
    stepped("rev_sync", 0, 0, kOffOnWords),                       // 280
    continuous("rev_pretime", 0.0f, 6),                           // 281
    stepped("rev_pretimeS", 1000, 7, kShortNoteWords),            // 282
    continuous("rev_damp", 0.15f, 6),                             // 283
    continuous("rev_wide", 1.0f, 6),                              // 284
    continuous("rev_decay", 0.635742f, 6),                        // 285
    continuous("rev_color", 0.65f, 6),                            // 286
    continuous("rev_wet", 0.0f, 6),                               // 287
    stepped("slot1_Src1", 1000, 17, kSourceWords),                // 288
    stepped("slot1_Src2", 1000, 0, kSourceWords),                 // 289
    continuous("slot1_Amt1", 0.5f),                               // 290
    stepped("slot1_Trg1", 1000, 0, kTargetWords),                 // 291
    continuous("slot1_Amt2", 0.5f),                               // 292
    stepped("slot1_Trg2", 1000, 0, kTargetWords),                 // 293
    continuous("slot1_Amt3", 0.5f),                               // 294
    stepped("slot1_Trg3", 1000, 0, kTargetWords),                 // 295
    continuous("slot1_Amt4", 0.5f),                               // 296
    stepped("slot1_Trg4", 1000, 0, kTargetWords),                 // 297
    stepped("slot2_Src1", 1000, 0, kSourceWords),                 // 298
    stepped("slot2_Src2", 1000, 0, kSourceWords),                 // 299
    continuous("slot2_Amt1", 0.5f),                               // 300
    stepped("slot2_Trg1", 1000, 0, kTargetWords),                 // 301
    continuous("slot2_Amt2", 0.5f),                               // 302
    stepped("slot2_Trg2", 1000, 0, kTargetWords),                 // 303
    continuous("slot2_Amt3", 0.5f),                               // 304
    stepped("slot2_Trg3", 1000, 0, kTargetWords),                 // 305
    continuous("slot2_Amt4", 0.5f),                               // 306
    stepped("slot2_Trg4", 1000, 0, kTargetWords),                 // 307
    stepped("slot3_Src1", 1000, 0, kSourceWords),                 // 308
    stepped("slot3_Src2", 1000, 0, kSourceWords),                 // 309
    continuous("slot3_Amt1", 0.5f),                               // 310
    stepped("slot3_Trg1", 1000, 0, kTargetWords),                 // 311
    continuous("slot3_Amt2", 0.5f),                               // 312
    stepped("slot3_Trg2", 1000, 0, kTargetWords),                 // 313
    continuous("slot3_Amt3", 0.5f),                               // 314
    stepped("slot3_Trg3", 1000, 0, kTargetWords),                 // 315
    continuous("slot3_Amt4", 0.5f),                               // 316
    stepped("slot3_Trg4", 1000, 0, kTargetWords),                 // 317
    stepped("slot4_Src1", 1000, 0, kSourceWords),                 // 318
    stepped("slot4_Src2", 1000, 0, kSourceWords),                 // 319
    continuous("slot4_Amt1", 0.5f),                               // 320
    stepped("slot4_Trg1", 1000, 0, kTargetWords),                 // 321
    continuous("slot4_Amt2", 0.5f),                               // 322
    stepped("slot4_Trg2", 1000, 0, kTargetWords),                 // 323
    continuous("slot4_Amt3", 0.5f),                               // 324
    stepped("slot4_Trg3", 1000, 0, kTargetWords),                 // 325
    continuous("slot4_Amt4", 0.5f),                               // 326
    stepped("slot4_Trg4", 1000, 0, kTargetWords),                 // 327
    stepped("slot5_Src1", 1000, 0, kSourceWords),                 // 328
    stepped("slot5_Src2", 1000, 0, kSourceWords),                 // 329
    continuous("slot5_Amt1", 0.5f),                               // 330
    stepped("slot5_Trg1", 1000, 0, kTargetWords),                 // 331
    continuous("slot5_Amt2", 0.5f),                               // 332
    stepped("slot5_Trg2", 1000, 0, kTargetWords),                 // 333
    continuous("slot5_Amt3", 0.5f),                               // 334
    stepped("slot5_Trg3", 1000, 0, kTargetWords),                 // 335
    continuous("slot5_Amt4", 0.5f),                               // 336
    stepped("slot5_Trg4", 1000, 0, kTargetWords),                 // 337
    stepped("slot6_Src1", 1000, 0, kSourceWords),                 // 338
    stepped("slot6_Src2", 1000, 0, kSourceWords),                 // 339
    continuous("slot6_Amt1", 0.5f),                               // 340
    stepped("slot6_Trg1", 1000, 0, kTargetWords),                 // 341
    continuous("slot6_Amt2", 0.5f),                               // 342
    stepped("slot6_Trg2", 1000, 0, kTargetWords),                 // 343
    continuous("slot6_Amt3", 0.5f),                               // 344
    stepped("slot6_Trg3", 1000, 0, kTargetWords),                 // 345
    continuous("slot6_Amt4", 0.5f),                               // 346
    stepped("slot6_Trg4", 1000, 0, kTargetWords),                 // 347
    stepped("slot7_Src1", 1000, 0, kSourceWords),                 // 348
    stepped("slot7_Src2", 1000, 0, kSourceWords),                 // 349
    continuous("slot7_Amt1", 0.5f),                               // 350
    stepped("slot7_Trg1", 1000, 0, kTargetWords),                 // 351
    continuous("slot7_Amt2", 0.5f),                               // 352
    stepped("slot7_Trg2", 1000, 0, kTargetWords),                 // 353
    continuous("slot7_Amt3", 0.5f),                               // 354
    stepped("slot7_Trg3", 1000, 0, kTargetWords),                 // 355
    continuous("slot7_Amt4", 0.5f),                               // 356
    stepped("slot7_Trg4", 1000, 0, kTargetWords),                 // 357
    stepped("slot8_Src1", 1000, 0, kSourceWords),                 // 358
    stepped("slot8_Src2", 1000, 0, kSourceWords),                 // 359
    continuous("slot8_Amt1", 0.5f),                               // 360
    stepped("slot8_Trg1", 1000, 0, kTargetWords),                 // 361
    continuous("slot8_Amt2", 0.5f),                               // 362
    stepped("slot8_Trg2", 1000, 0, kTargetWords),                 // 363
    continuous("slot8_Amt3", 0.5f),                               // 364
    stepped("slot8_Trg3", 1000, 0, kTargetWords),                 // 365
    continuous("slot8_Amt4", 0.5f),                               // 366
    stepped("slot8_Trg4", 1000, 0, kTargetWords),                 // 367
    stepped("slot9_Src1", 1000, 0, kSourceWords),                 // 368
    stepped("slot9_Src2", 1000, 0, kSourceWords),                 // 369
    continuous("slot9_Amt1", 0.5f),                               // 370
    stepped("slot9_Trg1", 1000, 0, kTargetWords),                 // 371
    continuous("slot9_Amt2", 0.5f),                               // 372
    stepped("slot9_Trg2", 1000, 0, kTargetWords),                 // 373
    continuous("slot9_Amt3", 0.5f),                               // 374
    stepped("slot9_Trg3", 1000, 0, kTargetWords),                 // 375
    continuous("slot9_Amt4", 0.5f),                               // 376
    stepped("slot9_Trg4", 1000, 0, kTargetWords),                 // 377
    stepped("slot10_Src1", 1000, 0, kSourceWords),                // 378
    stepped("slot10_Src2", 1000, 0, kSourceWords),                // 379
    continuous("slot10_Amt1", 0.5f),                              // 380
    stepped("slot10_Trg1", 1000, 0, kTargetWords),                // 381
    continuous("slot10_Amt2", 0.5f),                              // 382
    stepped("slot10_Trg2", 1000, 0, kTargetWords),                // 383
    continuous("slot10_Amt3", 0.5f),                              // 384
    stepped("slot10_Trg3", 1000, 0, kTargetWords),                // 385
    continuous("slot10_Amt4", 0.5f),                              // 386
    stepped("slot10_Trg4", 1000, 0, kTargetWords),                // 387
    stepped("slot11_Src1", 1000, 0, kSourceWords),                // 388
    stepped("slot11_Src2", 1000, 0, kSourceWords),                // 389
    continuous("slot11_Amt1", 0.5f),                              // 390
    stepped("slot11_Trg1", 1000, 0, kTargetWords),                // 391
    continuous("slot11_Amt2", 0.5f),                              // 392
    stepped("slot11_Trg2", 1000, 0, kTargetWords),                // 393
    continuous("slot11_Amt3", 0.5f),                              // 394
    stepped("slot11_Trg3", 1000, 0, kTargetWords),                // 395
    continuous("slot11_Amt4", 0.5f),                              // 396
    stepped("slot11_Trg4", 1000, 0, kTargetWords),                // 397
    stepped("slot12_Src1", 1000, 0, kSourceWords),                // 398
    stepped("slot12_Src2", 1000, 0, kSourceWords),                // 399
    continuous("slot12_Amt1", 0.5f),                              // 400
    stepped("slot12_Trg1", 1000, 0, kTargetWords),                // 401
    continuous("slot12_Amt2", 0.5f),                              // 402
    stepped("slot12_Trg2", 1000, 0, kTargetWords),                // 403
    continuous("slot12_Amt3", 0.5f),                              // 404
    stepped("slot12_Trg3", 1000, 0, kTargetWords),                // 405
    continuous("slot12_Amt4", 0.5f),                              // 406
    stepped("slot12_Trg4", 1000, 0, kTargetWords),                // 407
    stepped("slot13_Src1", 1000, 0, kSourceWords),                // 408
    stepped("slot13_Src2", 1000, 0, kSourceWords),                // 409
    continuous("slot13_Amt1", 0.5f),                              // 410
    stepped("slot13_Trg1", 1000, 0, kTargetWords),                // 411
    continuous("slot13_Amt2", 0.5f),                              // 412
    stepped("slot13_Trg2", 1000, 0, kTargetWords),                // 413
    continuous("slot13_Amt3", 0.5f),                              // 414
    stepped("slot13_Trg3", 1000, 0, kTargetWords),                // 415
    continuous("slot13_Amt4", 0.5f),                              // 416
    stepped("slot13_Trg4", 1000, 0, kTargetWords),                // 417
    stepped("slot14_Src1", 1000, 0, kSourceWords),                // 418
    stepped("slot14_Src2", 1000, 0, kSourceWords),                // 419
    continuous("slot14_Amt1", 0.5f),                              // 420
    stepped("slot14_Trg1", 1000, 0, kTargetWords),                // 421
    continuous("slot14_Amt2", 0.5f),                              // 422
    stepped("slot14_Trg2", 1000, 0, kTargetWords),                // 423
    continuous("slot14_Amt3", 0.5f),                              // 424
    stepped("slot14_Trg3", 1000, 0, kTargetWords),                // 425
    continuous("slot14_Amt4", 0.5f),                              // 426
    stepped("slot14_Trg4", 1000, 0, kTargetWords),                // 427
    stepped("slot15_Src1", 1000, 0, kSourceWords),                // 428
    stepped("slot15_Src2", 1000, 0, kSourceWords),                // 429
    continuous("slot15_Amt1", 0.5f),                              // 430
    stepped("slot15_Trg1", 1000, 0, kTargetWords),                // 431
    continuous("slot15_Amt2", 0.5f),                              // 432
    stepped("slot15_Trg2", 1000, 0, kTargetWords),                // 433
    continuous("slot15_Amt3", 0.5f),                              // 434
    stepped("slot15_Trg3", 1000, 0, kTargetWords),                // 435
    continuous("slot15_Amt4", 0.5f),                              // 436
    stepped("slot15_Trg4", 1000, 0, kTargetWords),                // 437
    stepped("osc1_mute", 0, 0, kOffOnWords),                      // 438
    stepped("osc2_mute", 0, 0, kOffOnWords),                      // 439
    stepped("osc3_mute", 0, 0, kOffOnWords),                      // 440
    stepped("osc4_mute", 0, 0, kOffOnWords),                      // 441
    continuous("stp1_start1", 1.0f),                              // 442
    continuous("stp1_start2", 1.0f),                              // 443
    continuous("stp1_start3", 1.0f),                              // 444
    continuous("stp1_start4", 1.0f),                              // 445
    continuous("stp1_start5", 1.0f),                              // 446
    continuous("stp1_start6", 1.0f),                              // 447
    continuous("stp1_start7", 1.0f),                              // 448
    continuous("stp1_start8", 1.0f),                              // 449
    continuous("stp1_start9", 1.0f),                              // 450
    continuous("stp1_start10", 1.0f),                             // 451
    continuous("stp1_start11", 1.0f),                             // 452
    continuous("stp1_start12", 1.0f),                             // 453
    continuous("stp1_start13", 1.0f),                             // 454
    continuous("stp1_start14", 1.0f),                             // 455
    continuous("stp1_start15", 1.0f),                             // 456
    continuous("stp1_start16", 1.0f),                             // 457
    continuous("stp1_end1", 0.0f),                                // 458
    continuous("stp1_end2", 0.0f),                                // 459
    continuous("stp1_end3", 0.0f),                                // 460
    continuous("stp1_end4", 0.0f),                                // 461
    continuous("stp1_end5", 0.0f),                                // 462
    continuous("stp1_end6", 0.0f),                                // 463
    continuous("stp1_end7", 0.0f),                                // 464
    continuous("stp1_end8", 0.0f),                                // 465
    continuous("stp1_end9", 0.0f),                                // 466
    continuous("stp1_end10", 0.0f),                               // 467
    continuous("stp1_end11", 0.0f),                               // 468
    continuous("stp1_end12", 0.0f),                               // 469
    continuous("stp1_end13", 0.0f),                               // 470
    continuous("stp1_end14", 0.0f),                               // 471
    continuous("stp1_end15", 0.0f),                               // 472
    continuous("stp1_end16", 0.0f),                               // 473
    continuous("stp1_crvX1", 0.5f),                               // 474
    continuous("stp1_crvX2", 0.5f),                               // 475
    continuous("stp1_crvX3", 0.5f),                               // 476
    continuous("stp1_crvX4", 0.5f),                               // 477
    continuous("stp1_crvX5", 0.5f),                               // 478
    continuous("stp1_crvX6", 0.5f),                               // 479
    continuous("stp1_crvX7", 0.5f),                               // 480
    continuous("stp1_crvX8", 0.5f),                               // 481
    continuous("stp1_crvX9", 0.5f),                               // 482
    continuous("stp1_crvX10", 0.5f),                              // 483
    continuous("stp1_crvX11", 0.5f),                              // 484
    continuous("stp1_crvX12", 0.5f),                              // 485
    continuous("stp1_crvX13", 0.5f),                              // 486
    continuous("stp1_crvX14", 0.5f),                              // 487
    continuous("stp1_crvX15", 0.5f),                              // 488
    continuous("stp1_crvX16", 0.5f),                              // 489
    continuous("stp1_crvY1", 0.5f),                               // 490
    continuous("stp1_crvY2", 0.5f),                               // 491
    continuous("stp1_crvY3", 0.5f),                               // 492
    continuous("stp1_crvY4", 0.5f),                               // 493
    continuous("stp1_crvY5", 0.5f),                               // 494
    continuous("stp1_crvY6", 0.5f),                               // 495
    continuous("stp1_crvY7", 0.5f),                               // 496
    continuous("stp1_crvY8", 0.5f),                               // 497
    continuous("stp1_crvY9", 0.5f),                               // 498
    continuous("stp1_crvY10", 0.5f),                              // 499
    continuous("stp1_crvY11", 0.5f),                              // 500
    continuous("stp1_crvY12", 0.5f),                              // 501
    continuous("stp1_crvY13", 0.5f),                              // 502
    continuous("stp1_crvY14", 0.5f),                              // 503
    continuous("stp1_crvY15", 0.5f),                              // 504
    continuous("stp1_crvY16", 0.5f),                              // 505
    continuous("stp1_rep1", 0.0f),                                // 506
    continuous("stp1_rep2", 0.0f),                                // 507
    continuous("stp1_rep3", 0.0f),                                // 508
    continuous("stp1_rep4", 0.0f),                                // 509
    continuous("stp1_rep5", 0.0f),                                // 510
    continuous("stp1_rep6", 0.0f),                                // 511
    continuous("stp1_rep7", 0.0f),                                // 512
    continuous("stp1_rep8", 0.0f),                                // 513
    continuous("stp1_rep9", 0.0f),                                // 514
    continuous("stp1_rep10", 0.0f),                               // 515
    continuous("stp1_rep11", 0.0f),                               // 516
    continuous("stp1_rep12", 0.0f),                               // 517
    continuous("stp1_rep13", 0.0f),                               // 518
    continuous("stp1_rep14", 0.0f),                               // 519
    continuous("stp1_rep15", 0.0f),                               // 520
    continuous("stp1_rep16", 0.0f),                               // 521
    continuous("stp1_rate", 0.5f),                                // 522
    stepped("stp1_time", 1000, 13, kLongNoteWords),               // 523
    stepped("stp1_mode", 1000, 2, kStepperModeWords),             // 524
    stepped("stp1_start", 1000, 0, kStepWords),                   // 525
    stepped("stp1_stop", 1000, 15, kStepWords),                   // 526
    stepped("stp1_mono", 0, 0, kOffOnWords),                      // 527
    stepped("stp1_rtrg", 0, 1, kOffOnWords),                      // 528
    stepped("stp1_loop", 0, 1, kOffOnWords),                      // 529
    stepped("stp1_hold1", 0, 0, kOffOnWords),                     // 530
    stepped("stp1_hold2", 0, 0, kOffOnWords),                     // 531
    stepped("stp1_hold3", 0, 0, kOffOnWords),                     // 532
    stepped("stp1_hold4", 0, 0, kOffOnWords),                     // 533
    stepped("stp1_hold5", 0, 0, kOffOnWords),                     // 534
    stepped("stp1_hold6", 0, 0, kOffOnWords),                     // 535
    stepped("stp1_hold7", 0, 0, kOffOnWords),                     // 536
    stepped("stp1_hold8", 0, 0, kOffOnWords),                     // 537
    stepped("stp1_hold9", 0, 0, kOffOnWords),                     // 538
    stepped("stp1_hold10", 0, 0, kOffOnWords),                    // 539
    stepped("stp1_hold11", 0, 0, kOffOnWords),                    // 540
    stepped("stp1_hold12", 0, 0, kOffOnWords),                    // 541
    stepped("stp1_hold13", 0, 0, kOffOnWords),                    // 542
    stepped("stp1_hold14", 0, 0, kOffOnWords),                    // 543
    stepped("stp1_hold15", 0, 0, kOffOnWords),                    // 544
    stepped("stp1_hold16", 0, 0, kOffOnWords),                    // 545
    continuous("stp2_start1", 1.0f),                              // 546
    continuous("stp2_start2", 1.0f),                              // 547
    continuous("stp2_start3", 1.0f),                              // 548
    continuous("stp2_start4", 1.0f),                              // 549
    continuous("stp2_start5", 1.0f),                              // 550
    continuous("stp2_start6", 1.0f),                              // 551
    continuous("stp2_start7", 1.0f),                              // 552
    continuous("stp2_start8", 1.0f),                              // 553
    continuous("stp2_start9", 1.0f),                              // 554
    continuous("stp2_start10", 1.0f),                             // 555
    continuous("stp2_start11", 1.0f),                             // 556
    continuous("stp2_start12", 1.0f),                             // 557
    continuous("stp2_start13", 1.0f),                             // 558
    continuous("stp2_start14", 1.0f),                             // 559
    continuous("stp2_start15", 1.0f),                             // 560
    continuous("stp2_start16", 1.0f),                             // 561
    continuous("stp2_end1", 0.0f),                                // 562
    continuous("stp2_end2", 0.0f),                                // 563
    continuous("stp2_end3", 0.0f),                                // 564
    continuous("stp2_end4", 0.0f),                                // 565
    continuous("stp2_end5", 0.0f),                                // 566
    continuous("stp2_end6", 0.0f),                                // 567
    continuous("stp2_end7", 0.0f),                                // 568
    continuous("stp2_end8", 0.0f),                                // 569
    continuous("stp2_end9", 0.0f),                                // 570
    continuous("stp2_end10", 0.0f),                               // 571
    continuous("stp2_end11", 0.0f),                               // 572
    continuous("stp2_end12", 0.0f),                               // 573
    continuous("stp2_end13", 0.0f),                               // 574
    continuous("stp2_end14", 0.0f),                               // 575
    continuous("stp2_end15", 0.0f),                               // 576
    continuous("stp2_end16", 0.0f),                               // 577
    continuous("stp2_crvX1", 0.5f),                               // 578
    continuous("stp2_crvX2", 0.5f),                               // 579
    continuous("stp2_crvX3", 0.5f),                               // 580
    continuous("stp2_crvX4", 0.5f),                               // 581
    continuous("stp2_crvX5", 0.5f),                               // 582
    continuous("stp2_crvX6", 0.5f),                               // 583
    continuous("stp2_crvX7", 0.5f),                               // 584
    continuous("stp2_crvX8", 0.5f),                               // 585
    continuous("stp2_crvX9", 0.5f),                               // 586
    continuous("stp2_crvX10", 0.5f),                              // 587
    continuous("stp2_crvX11", 0.5f),                              // 588
    continuous("stp2_crvX12", 0.5f),                              // 589
    continuous("stp2_crvX13", 0.5f),                              // 590
    continuous("stp2_crvX14", 0.5f),                              // 591
    continuous("stp2_crvX15", 0.5f),                              // 592
    continuous("stp2_crvX16", 0.5f),                              // 593
    continuous("stp2_crvY1", 0.5f),                               // 594
    continuous("stp2_crvY2", 0.5f),                               // 595
    continuous("stp2_crvY3", 0.5f),                               // 596
    continuous("stp2_crvY4", 0.5f),                               // 597
    continuous("stp2_crvY5", 0.5f),                               // 598
    continuous("stp2_crvY6", 0.5f),                               // 599
    continuous("stp2_crvY7", 0.5f),                               // 600
    continuous("stp2_crvY8", 0.5f),                               // 601
    continuous("stp2_crvY9", 0.5f),                               // 602
    continuous("stp2_crvY10", 0.5f),                              // 603
    continuous("stp2_crvY11", 0.5f),                              // 604
    continuous("stp2_crvY12", 0.5f),                              // 605
    continuous("stp2_crvY13", 0.5f),                              // 606
    continuous("stp2_crvY14", 0.5f),                              // 607
    continuous("stp2_crvY15", 0.5f),                              // 608
    continuous("stp2_crvY16", 0.5f),                              // 609
    continuous("stp2_rep1", 0.0f),                                // 610
    continuous("stp2_rep2", 0.0f),                                // 611
    continuous("stp2_rep3", 0.0f),                                // 612
    continuous("stp2_rep4", 0.0f),                                // 613
    continuous("stp2_rep5", 0.0f),                                // 614
    continuous("stp2_rep6", 0.0f),                                // 615
    continuous("stp2_rep7", 0.0f),                                // 616
    continuous("stp2_rep8", 0.0f),                                // 617
    continuous("stp2_rep9", 0.0f),                                // 618
    continuous("stp2_rep10", 0.0f),                               // 619
    continuous("stp2_rep11", 0.0f),                               // 620
    continuous("stp2_rep12", 0.0f),                               // 621
    continuous("stp2_rep13", 0.0f),                               // 622
    continuous("stp2_rep14", 0.0f),                               // 623
    continuous("stp2_rep15", 0.0f),                               // 624
    continuous("stp2_rep16", 0.0f),                               // 625
    continuous("stp2_rate", 0.5f),                                // 626
    stepped("stp2_time", 1000, 13, kLongNoteWords),               // 627
    stepped("stp2_mode", 1000, 2, kStepperModeWords),             // 628
    stepped("stp2_start", 1000, 0, kStepWords),                   // 629
    stepped("stp2_stop", 1000, 15, kStepWords),                   // 630
    stepped("stp2_mono", 0, 0, kOffOnWords),                      // 631
    stepped("stp2_rtrg", 0, 1, kOffOnWords),                      // 632
    stepped("stp2_loop", 0, 1, kOffOnWords),                      // 633
    stepped("stp2_hold1", 0, 0, kOffOnWords),                     // 634
    stepped("stp2_hold2", 0, 0, kOffOnWords),                     // 635
    stepped("stp2_hold3", 0, 0, kOffOnWords),                     // 636
    stepped("stp2_hold4", 0, 0, kOffOnWords),                     // 637
    stepped("stp2_hold5", 0, 0, kOffOnWords),                     // 638
    stepped("stp2_hold6", 0, 0, kOffOnWords),                     // 639
    stepped("stp2_hold7", 0, 0, kOffOnWords),                     // 640
    stepped("stp2_hold8", 0, 0, kOffOnWords),                     // 641
    stepped("stp2_hold9", 0, 0, kOffOnWords),                     // 642
    stepped("stp2_hold10", 0, 0, kOffOnWords),                    // 643
    stepped("stp2_hold11", 0, 0, kOffOnWords),                    // 644
    stepped("stp2_hold12", 0, 0, kOffOnWords),                    // 645
    stepped("stp2_hold13", 0, 0, kOffOnWords),                    // 646
    stepped("stp2_hold14", 0, 0, kOffOnWords),                    // 647
    stepped("stp2_hold15", 0, 0, kOffOnWords),                    // 648
    stepped("stp2_hold16", 0, 0, kOffOnWords),                    // 649
    stepped("arp_on", 0, 0, kOffOnWords),                         // 650
    continuous("arp_length", 0.5f),                               // 651
    stepped("arp_speed", 1000, 16, kLongNoteWords),               // 652
    continuous("arp_swing", 0.5f),                                // 653
    stepped("arp_mode", 1000, 0, kArpModeWords),                  // 654
    stepped("arp_octave", 1000, 0, kArpOctaveWords),              // 655
    stepped("arp_velocity", 1000, 0, kArpVelocityWords),          // 656
    stepped("arp_wrap", 1000, 16, kArpWrapWords),                 // 657
    continuous("arp_vel1", 0.78f),                                // 658
    continuous("arp_vel2", 0.78f),                                // 659
    continuous("arp_vel3", 0.78f),                                // 660
    continuous("arp_vel4", 0.78f),                                // 661
    continuous("arp_vel5", 0.78f),                                // 662
    continuous("arp_vel6", 0.78f),                                // 663
    continuous("arp_vel7", 0.78f),                                // 664
    continuous("arp_vel8", 0.78f),                                // 665
    continuous("arp_vel9", 0.78f),                                // 666
    continuous("arp_vel10", 0.78f),                               // 667
    continuous("arp_vel11", 0.78f),                               // 668
    continuous("arp_vel12", 0.78f),                               // 669
    continuous("arp_vel13", 0.78f),                               // 670
    continuous("arp_vel14", 0.78f),                               // 671
    continuous("arp_vel15", 0.78f),                               // 672
    continuous("arp_vel16", 0.78f),                               // 673
    stepped("arp_hold1", 0, 0, kOffOnWords),                      // 674
    stepped("arp_hold2", 0, 0, kOffOnWords),                      // 675
    stepped("arp_hold3", 0, 0, kOffOnWords),                      // 676
    stepped("arp_hold4", 0, 0, kOffOnWords),                      // 677
    stepped("arp_hold5", 0, 0, kOffOnWords),                      // 678
    stepped("arp_hold6", 0, 0, kOffOnWords),                      // 679
    stepped("arp_hold7", 0, 0, kOffOnWords),                      // 680
    stepped("arp_hold8", 0, 0, kOffOnWords),                      // 681
    stepped("arp_hold9", 0, 0, kOffOnWords),                      // 682
    stepped("arp_hold10", 0, 0, kOffOnWords),                     // 683
    stepped("arp_hold11", 0, 0, kOffOnWords),                     // 684
    stepped("arp_hold12", 0, 0, kOffOnWords),                     // 685
    stepped("arp_hold13", 0, 0, kOffOnWords),                     // 686
    stepped("arp_hold14", 0, 0, kOffOnWords),                     // 687
    stepped("arp_hold15", 0, 0, kOffOnWords),                     // 688
    stepped("arp_hold16", 0, 0, kOffOnWords),                     // 689
    stepped("arp_note1", 0, 24, kArpNoteWords),                   // 690
    stepped("arp_note2", 0, 24, kArpNoteWords),                   // 691
    stepped("arp_note3", 0, 24, kArpNoteWords),                   // 692
    stepped("arp_note4", 0, 24, kArpNoteWords),                   // 693
    stepped("arp_note5", 0, 24, kArpNoteWords),                   // 694
    stepped("arp_note6", 0, 24, kArpNoteWords),                   // 695
    stepped("arp_note7", 0, 24, kArpNoteWords),                   // 696
    stepped("arp_note8", 0, 24, kArpNoteWords),                   // 697
    stepped("arp_note9", 0, 24, kArpNoteWords),                   // 698
    stepped("arp_note10", 0, 24, kArpNoteWords),                  // 699
    stepped("arp_note11", 0, 24, kArpNoteWords),                  // 700
    stepped("arp_note12", 0, 24, kArpNoteWords),                  // 701
    stepped("arp_note13", 0, 24, kArpNoteWords),                  // 702
    stepped("arp_note14", 0, 24, kArpNoteWords),                  // 703
    stepped("arp_note15", 0, 24, kArpNoteWords),                  // 704
    stepped("arp_note16", 0, 24, kArpNoteWords),                  // 705
    stepped("shp_mute", 0, 0, kOffOnWords),                       // 706
    stepped("phs_mute", 0, 0, kOffOnWords),                       // 707
    stepped("chr_mute", 0, 0, kOffOnWords),                       // 708
    stepped("del_mute", 0, 0, kOffOnWords),                       // 709
    stepped("rev_mute", 0, 0, kOffOnWords),                       // 710
    stepped("warm", 0, 1, kOffOnWords),                           // 711
    stepped("boost", 0, 1, kOffOnWords),                          // 712
    stepped("soft", 0, 0, kOffOnWords),                           // 713
    continuous("macro1", 0.0f),                                   // 714
    continuous("macro2", 0.0f),                                   // 715
    continuous("macro3", 0.0f),                                   // 716
    continuous("macro4", 0.0f),                                   // 717
    stepped("pitch_shift", 0, 64, kPitchShiftWords),              // 718
    stepped("pitch_fine", 0, 99, kFinePitchWords),                // 719
    continuous("bend_wheel", 0.5f),                               // 720
    continuous("mod_wheel", 0.0f),                                // 721
    continuous("anticlick", 1.0f),                                // 722
    continuous("osc_all_pt", 0.0f),                               // 723
    continuous("lfo_all_rt", 0.0f),                               // 724
};
// A parameter's index is its place in the array; the numbers in the row comments are notes that
// nothing reads. Adding or dropping a row moves every row behind it to another index, and this
// check reports the changed length.
static_assert(std::size(kParameterTable) == kParameterCount);

// The named indexes of ParameterIndexes.h are this table's: one a row, in order, each the row's
// short name ('-' written '_').
constexpr bool isRowName(int index, const char* identifier) {
    // Walks the row's name and the identifier side by side. A hyphen in the name has to meet an
    // underscore, since a C++ identifier can't contain a hyphen: x-comp in row 7 matches x_comp.
    // An index outside the table can't be evaluated as a constant, so in an assertion it stops the
    // build as well.
    const char* name = kParameterTable[index].name;
    for (; *name && *identifier; ++name, ++identifier)
        if ((*name == '-' ? '_' : *name) != *identifier) return false;
    // True only when both texts ended together. Without this test the identifier stp1_end1 would
    // pass for the row named stp1_end10.
    return *name == *identifier;
}
// The macro picks the second argument of each entry, which turns the shared list of names into a
// plain array of its numbers in the order written. It is undefined straight afterwards so that the
// same list can be expanded with another meaning below.
constexpr int kNamedIndexes[] = {
#define ZELVO_PARAMETER_INDEX(identifier, index) index,
    ZELVO_PARAMETER_INDEXES(ZELVO_PARAMETER_INDEX)
#undef ZELVO_PARAMETER_INDEX
};
// A name added without a row, or a row without a name, changes one of the two array lengths. This
// check also covers the loop in namedIndexesInOrder, which reads kParameterCount entries.
static_assert(std::size(kNamedIndexes) == kParameterCount);
// Requires entry i to hold the number i, which rules out gaps, swaps and repeated numbers in one
// pass. With the numbers 0, 1, 1 the entry at 2 holds 1 and the result is false.
constexpr bool namedIndexesInOrder() {
    for (int i = 0; i < kParameterCount; ++i)
        if (kNamedIndexes[i] != i) return false;
    return true;
}
// With the count and the order both proved, each named index is a valid subscript of
// kParameterTable. Whether it is the right row for its name is checked next.
static_assert(namedIndexesInOrder());
// Here an entry of the list becomes an assertion of its own, so a failure points at the entry
// concerned. The neighbouring text literals join into one message with the identifier and the
// number in it. Two names exchanged while their numbers stay in order pass the checks above and
// fail here.
#define ZELVO_PARAMETER_INDEX(identifier, index) \
    static_assert(isRowName(index, #identifier), "P::" #identifier " is not the table's name at " #index);
// Expands the list a second time, now into one assertion for each of the 725 names. They are
// settled during the build and cost nothing at run time.
ZELVO_PARAMETER_INDEXES(ZELVO_PARAMETER_INDEX)
#undef ZELVO_PARAMETER_INDEX

constexpr int countKind(ParameterKind kind) {
    // Tallies the rows of one kind for the assertions below. They notice a row entered with the
    // wrong helper, which leaves the number of rows unchanged and so gets past the length check.
    int n = 0;
    for (const auto& d : kParameterTable) n += d.kind == kind ? 1 : 0;
    return n;
}
// 426 continuous and 299 stepped rows make up the 725 of the table. Turning a continuous row into
// a stepped one changes both sums, so the two numbers have to be edited together.
static_assert(countKind(ParameterKind::Continuous) == 426);
// The two stepped kinds are added up, so moving a row between steps 1000 and steps 0 does not trip
// this check, although it changes how the row's stored values decode: 1 is the last word in both,
// but 0.5 is not the same position.
static_assert(countKind(ParameterKind::Stepped1000) + countKind(ParameterKind::SteppedByWords) == 299);
// Equal to the number of items that kTargetItemRuns expands to. parameterStateNames takes the item
// number by word position and would read past the end of the vector if the list had more words
// than items, so a new word here calls for a new number in the runs.
static_assert(countValuePositions(kTargetWords) == 230);
// The same tie for the sources, 33 words and 33 item numbers. The assertion counts the words only,
// so the total of the runs has to be added up by hand when they change.
static_assert(countValuePositions(kSourceWords) == 33);

// Takes the array by reference, so its length comes from the type and the loop covers it without a
// separate count. The runs are appended in the order written, which makes the index in the result
// the word position and the element the item number: for the sources element 16 is 30 and element
// 17 is 16.
template <std::size_t N>
std::vector<int> expandRuns(const ItemRun (&runs)[N]) {
    std::vector<int> items;
    // The upper end is included, so {228, 228} adds one number. A run whose last lies below its
    // first would add none.
    for (const auto& r : runs)
        for (int i = r.first; i <= r.last; ++i) items.push_back(i);
    return items;
}

// Built by the first call and kept until the program ends, so the pointer that
// parameterItemNumbers hands out stays valid. The language runs this initialisation once even when
// several threads arrive together. The first call allocates memory, later ones only return the
// reference.
const std::vector<int>& sourceItems() {
    static const std::vector<int> items = expandRuns(kSourceItemRuns);
    return items;
}

// The same scheme for the 230 targets. Element 5 is 228, AllOsc_Pitch, and from there on item and
// position drift apart: element 50, Cutoff_1, is item 45.
const std::vector<int>& targetItems() {
    static const std::vector<int> items = expandRuns(kTargetItemRuns);
    return items;
}

// Turns position to item into item to position, the direction needed to show a value, because the
// decoded number is the item and the word has to be found. The item numbers must be distinct,
// since a repeated one would keep only its last position. For the sources item 16 leads to
// position 17 and item 30 to position 16.
std::map<int, int> invert(const std::vector<int>& items) {
    std::map<int, int> m;
    for (int pos = 0; pos < static_cast<int>(items.size()); ++pos) m[items[pos]] = pos;
    return m;
}

// Indexes sorted by short name, for lookups by name without allocation.
const std::array<short, kParameterCount>& indexesByName() {
    // Sorted once, at the first lookup, and only read after that. The array lies inside the static
    // itself and takes no heap memory, and short is wide enough for indexes up to 724.
    static const std::array<short, kParameterCount> sorted = [] {
        std::array<short, kParameterCount> a{};
        // Starts as 0, 1, 2 and so on. The sort then moves indexes and not rows, so the table
        // keeps its order and each entry still leads back to its row.
        for (int i = 0; i < kParameterCount; ++i) a[i] = static_cast<short>(i);
        // Compares byte by byte, so capitals come before small letters and the slot10 names before
        // the slot1 names, because the digit 0 sorts before the underscore. The search in
        // parameterIndex has to use the same order, or it would miss names that are there.
        std::sort(a.begin(), a.end(), [](short x, short y) {
            return std::strcmp(kParameterTable[x].name, kParameterTable[y].name) < 0;
        });
        return a;
    }();
    return sorted;
}

}  // namespace

// Gives the value that a freshly defined record holds, without needing a record, by going through
// the same encoding and the same limits as ParameterInfo. For env3_target1 that is 45 x kStepUnit,
// about 0.045. A change to the way define sets its value has to be made here too.
float ParameterDefinition::initialValue() const {
    // For a continuous row the default is the value itself, such as 0.83 for env3_amt1, and it
    // needs only the limit to 0..1.
    if (!words) return limitContinuousValue(initial);
    // The limit returns a default inside the list as it was encoded: osc1_oct has position 4 of 9
    // words, encodes to 0.5 and stays 0.5. The decoded position is not wanted here, so null is
    // passed for it.
    return limitSteppedValue(encodeStepIndex(defaultIndex, steps, wordCount), steps, wordCount, nullptr);
}

// There is no range check here, unlike in the functions below that return null or an empty result,
// so the caller must pass 0 to 724. The reference leads into the constant table and stays valid
// for the whole run.
const ParameterDefinition& parameterDefinition(int index) { return kParameterTable[index]; }

// A binary search, about ten comparisons for 725 names. The match is exact and capitals count, so
// eq_low_Q gives 13 and eq_low_q gives -1. The argument need not end in a zero byte, because views
// are compared by their length.
int parameterIndex(std::string_view shortName) {
    const auto& sorted = indexesByName();
    // lower_bound passes an array element on the left and the key on the right, so the two
    // parameters differ in type: the index is first turned into the name of its row, and the key
    // is text already.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), shortName, [](short i, std::string_view n) {
        return std::string_view(kParameterTable[i].name) < n;
    });
    // lower_bound stops at the first name that is not less than the key. For an unknown key that
    // is merely a neighbour, as eq lands on eq_band, so the names have to be compared for
    // equality. The end test comes first because a key behind the last name leaves no element to
    // read.
    if (it == sorted.end() || std::string_view(kParameterTable[*it].name) != shortName) return -1;
    return *it;
}

// Answers no for three rows, 720, 723 and 724. mod_wheel at 721 and anticlick at 722 stand among
// them and count as saved, so the exceptions are not a range. An index outside the table also
// gives false, which lets a caller test a number before using it as a subscript.
bool isParameterSavedInPresets(int index) {
    return index >= 0 && index < kParameterCount && index != P::bend_wheel && index != P::osc_all_pt &&
           index != P::lfo_all_rt;
}

// Decides by word list and not by name, so a row gets item numbers by being given kSourceWords or
// kTargetWords. In the vector the index is the word position and the element the item number. The
// vector is shared between the rows of a list and is not the caller's to free.
const std::vector<int>* parameterItemNumbers(int index) {
    // An index out of range gives the same null as a row without item numbers, so the result does
    // not tell the two apart.
    if (index < 0 || index >= kParameterCount) return nullptr;
    const char* w = kParameterTable[index].words;
    // Compares addresses and not text. A row points at the named array itself, so equality means
    // the very same list, and a second array with equal words would not match. For a continuous
    // row the pointer is null and neither comparison succeeds.
    if (w == kSourceWords) return &sourceItems();
    if (w == kTargetWords) return &targetItems();
    // A null result means that the number of a state is its word position; parameterStateNames
    // relies on that.
    return nullptr;
}

// The reverse of parameterItemNumbers, in the form that formatParameterText takes: the key is the
// number decoded from a value and the result the word position. The default value of slot1_Src1
// decodes to 17, and the map leads from item 17 to position 18, ModWheel.
const std::map<int, int>* parameterItemMap(int index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    const char* w = kParameterTable[index].words;
    if (w == kSourceWords) {
        // Each map belongs to its own branch and is built when a row of that list is first asked
        // for. That first call allocates; later calls return the same address, so the pointer can
        // be kept.
        static const std::map<int, int> m = invert(sourceItems());
        return &m;
    }
    if (w == kTargetWords) {
        // Item 45, the default of env3_target1, leads to position 50, Cutoff_1. Taken as a
        // position without the map, 45 would give Osc4_Detune.
        static const std::map<int, int> m = invert(targetItems());
        return &m;
    }
    // Passed on to formatParameterText, null makes it use the decoded number directly as the word
    // position.
    return nullptr;
}

// The table rows keep one list for the filter modes, so the words that fit the selected type come
// from here. Type 0, off, gives six placeholder dashes, which keeps the positions 0 to 5 valid
// while a filter is off. The result is constant text with the lifetime of the program, as a
// record's words require.
const char* filterModeWords(int filterTypeIndex) {
    // A type such as -1 or 7 is answered with the Perfecto list that the table rows carry, so the
    // caller gets a list of six positions in every case.
    if (filterTypeIndex < 0 || filterTypeIndex >= static_cast<int>(std::size(kFilterModeWordsByType)))
        return kFilterModeWords;
    // The same position means different modes in different lists: position 1 is BP4 for Perfecto,
    // type 1, and LP2 for Acido, type 2. Changing the type therefore changes the word of a mode
    // value that itself stays the same.
    return kFilterModeWordsByType[filterTypeIndex];
}

// Works from the table row and a buffer of its own, so unlike ParameterInfo::formatValue it needs
// no record, and threads do not share the text. The words are the table's: flt1_mode is read from
// the Perfecto list whatever type is selected, so position 1 gives BP4.
std::string parameterValueText(int index, float value, const std::map<int, int>* map) {
    // An unknown index gives an empty string, and so does a decoded position that lies outside the
    // word list.
    if (index < 0 || index >= kParameterCount) return {};
    const ParameterDefinition& d = kParameterTable[index];
    // The same size as the text buffer of a record, so both ways of formatting cut at 31
    // characters. Random_Unipolar with its 15 characters fits.
    char text[ParameterInfo::kTextSize];
    // The pointer returned leads into the local buffer; turning it into a std::string copies the
    // text before the buffer is gone. On a source row 0.016016 decodes to 16, which is PitchWheel
    // through the map and Random_Unipolar when map is null.
    return formatParameterText(d.words, d.steps, d.wordCount, value, map, text, sizeof text);
}

// Builds one name for each of the 1000 states that a row with steps 1000 can encode. Words go to
// their item number where the row has item numbers and to their position elsewhere. For the row
// mode the first six names are mono_1 to poly_2 and the other 994 are N/A.
std::vector<std::string> parameterStateNames(int index) {
    std::vector<std::string> names;
    // Continuous rows and word-count rows both have steps 0, so they give the empty list, as does
    // an index outside the table. Behind this line the words are not null, because among the
    // helpers only stepped can set steps to 1000.
    if (index < 0 || index >= kParameterCount || kParameterTable[index].steps != 1000) return names;
    const ParameterDefinition& d = kParameterTable[index];
    std::vector<std::string> words;
    // With the separators removed first, the running number of a word equals its value position.
    // Placeholder dashes at the end remain, so flt1_mode yields a dash for states 4 and 5.
    const std::string compact = compactStateList(d.words);
    // start moves on at the end of the body, to the character after the space just found. A list
    // that ends in a space leaves start equal to the size of the text, which ends the loop without
    // an extra empty word.
    for (std::size_t start = 0; start < compact.size();) {
        std::size_t end = compact.find(' ', start);
        // The target list ends in tabs with no space after them, so the last search finds nothing
        // and the rest of the text is taken as one piece. start then goes one beyond the size,
        // which also ends the loop.
        if (end == std::string::npos) end = compact.size();
        std::string word = compact.substr(start, end - start);
        // A tab run sits directly in front of the first word of a menu group, such as Osc1_Pitch,
        // and would otherwise become part of its name. remove moves the characters to keep to the
        // front, and erase cuts off what is left behind them.
        word.erase(std::remove(word.begin(), word.end(), '\t'), word.end());
        // The tabs at the end of the target list have shrunk to an empty word by now. Keeping it
        // would make 231 words for 230 item numbers, and the loop below would read past the end of
        // the item vector.
        if (!word.empty()) words.push_back(std::move(word));
        start = end + 1;
    }
    // Each state starts as N/A, so a number without a word has a name too. The size is 1000 here,
    // one entry for each position from 0 to 999 that multiples of kStepUnit reach between 0 and 1.
    names.assign(static_cast<std::size_t>(d.steps), "N/A");
    // Null for the rows whose states are plain word positions, which the loop below tests for each
    // word.
    const std::vector<int>* items = parameterItemNumbers(index);
    for (std::size_t pos = 0; pos < words.size(); ++pos) {
        // For slot1_Src1 the word at position 16, Random_Unipolar, goes to state 30, and
        // PitchWheel at position 17 goes to state 16. The subscript is not checked, so the item
        // vector must hold at least as many numbers as there are words.
        const int state = items ? (*items)[pos] : static_cast<int>(pos);
        // Keeps the write inside names. The highest state in use is 229 in the target list, far
        // below 1000, so the test takes effect only if item numbers or lists grow beyond that. A
        // word that fails it would be left out without a message.
        if (state >= 0 && state < d.steps) names[static_cast<std::size_t>(state)] = words[pos];
    }
    return names;
}

// Copies one row into a record and gives it the default value. The record keeps a pointer to the
// table's words, while the name is copied and cut to 35 characters. The index is not checked and
// must be 0 to 724.
void defineParameter(ParameterInfo& record, int index) {
    const ParameterDefinition& d = kParameterTable[index];
    // define receives a word position and encodes it; defineContinuous receives the value itself.
    // Because defineContinuous leaves words and wordCount as they are, a continuous row needs a
    // record that is new or already continuous. With words left over from a stepped row, setValue
    // would treat the value as a word position.
    if (d.words) record.define(d.defaultIndex, d.name, d.words, d.steps, d.smoothing);
    else record.defineContinuous(d.initial, d.name, d.smoothing);
}

// records must point to an array of at least 725 constructed records. Record i receives row i, so
// the index of a parameter in the table, a named index and the subscript in this array are the
// same number.
void defineParameters(ParameterInfo* records) {
    // A second run over the same array puts the values back to their defaults, since each record
    // meets a row of its own kind again. It also gives the filter mode records the Perfecto list
    // back, whatever list had been set there since.
    for (int i = 0; i < kParameterCount; ++i) defineParameter(records[i], i);
}
