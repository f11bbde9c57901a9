#pragma once

namespace vesk
{
/** One band as the response model sees it. The FIR designer fills it from a band's glided
    targets, the editor from a band snapshot. */
struct ResponseBand
{
    bool enabled = false; // used and on
    double freq = 1000.0; // centre or corner, Hz
    double gain = 0.0; // dB
    double q = 1.0;
    double time = 0.0; // ms; only the FIR designer reads it
    int shape = 0; // BandShape
    double rings = 1.0; // Ripple: aux 1 × 5 + 1
    double slope = 24.0; // Low Cut / High Cut, dB per octave
    double flatness = 0.5; // Flat Bell: aux 2
};

/** Cut slope in dB per octave for a cut band's aux 2 value (0..1 in nine steps). */
double cutSlopeForAux (double aux2) noexcept;

/** Sets a band's shape terms from its auxiliary values: Ripple's rings and Flat Bell's flatness
    follow the modulated aux 1 and aux 2, a cut's slope the unmodulated aux 2 (a slope does not
    glide between its steps). */
void setShapeTerms (ResponseBand&, double aux1, double aux2, double unmodulatedAux2) noexcept;

/** Factor turning log2(frequency / centre) into the band's octave distance: Q 1 puts ±1 at
    half an octave. */
double octaveScale (const ResponseBand& band) noexcept;

/** The band's normalised shape at a frequency: 0..1 for bells and shelves, −1..1 for Tilt and
    Ripple. Gain is not applied. Frequencies below 1 Hz count as 1 Hz. */
double shapeResponse (double frequency, const ResponseBand& band) noexcept;

/** Summed response in dB of the enabled bands; an empty set gives 0 dB. */
double totalResponseDb (double frequency, const ResponseBand* bands, int count) noexcept;
} // namespace vesk
