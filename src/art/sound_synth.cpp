/*
 * Synthesises the game's sound clips from seeded noise, oscillators and filters, scales them to
 * 16-bit samples, and writes samples as WAV bytes. Each clip generator fills a Buffer of doubles
 * at SR samples per second, shapes filtered noise or sines with env, and most end with fade_ends.
 * synthesize_clips seeds a labelled generator for every clip except pop, calls the generators in a
 * fixed order, and passes each buffer through finish with its own peak. A Biquad keeps filter
 * history between calls, so each instance must be fed one stream's samples in time order. Each
 * clip's samples depend on the exact sequence of draws from its generator, so any added or moved
 * draw changes everything after it.
 */
#include "art/sound_synth.hpp"

#include <algorithm>
#include <cmath>

#include "art/image.hpp"

namespace tv::art {
namespace {

constexpr double PI = 3.141592653589793;
// A double copy of the rate, so expressions like i / SR and 2 * PI * f / SR divide in floating
// point.
constexpr double SR = SAMPLE_RATE;

using Buffer = std::vector<double>;

// Rounds to the nearest sample count: 0.2 s gives 0.2 * 22050 + 0.5 = 4410.5, which truncates to
// 4410; 0.001 s gives 22.55, which truncates to 22.
int samples_for(double seconds) { return static_cast<int>(seconds * SR + 0.5); }

// Maps a draw in [0, 1) to [-1, 1), giving zero-mean white noise. Every call consumes one draw
// from g.
double noise(MT19937& g) { return g.random() * 2.0 - 1.0; }

// RBJ biquad, direct form I.
struct Biquad {
    // Feed-forward (b) and feedback (a) coefficients, already divided by a0. The defaults pass
    // input straight through.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The two previous inputs and outputs. fuse copies these into a retuned filter so the signal
    // carries on without a jump.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // Dividing every coefficient by a0 up front lets operator() use a difference equation with no
    // a0 term.
    static Biquad make(double c0, double c1, double c2, double a0, double d1, double d2) {
        Biquad q;
        q.b0 = c0 / a0;
        q.b1 = c1 / a0;
        q.b2 = c2 / a0;
        q.a1 = d1 / a0;
        q.a2 = d2 / a0;
        return q;
    }
    static Biquad lowpass(double f, double qv) {
        // w is the centre or corner frequency in radians per sample, and alpha sets the width from
        // the Q value. For example, f = 5512.5 Hz gives w = pi/2 and c = 0, so the lowpass
        // numerator becomes (0.5, 1, 0.5).
        const double w = 2 * PI * f / SR, c = std::cos(w), alpha = std::sin(w) / (2 * qv);
        return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad highpass(double f, double qv) {
        const double w = 2 * PI * f / SR, c = std::cos(w), alpha = std::sin(w) / (2 * qv);
        return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad bandpass(double f, double qv) {
        // The bandpass form with b0 = alpha, whose peak gain at f is 1 whatever the Q.
        const double w = 2 * PI * f / SR, alpha = std::sin(w) / (2 * qv);
        return make(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
    }
    double operator()(double x) {
        // Direct form I: the new output comes from the current and two past inputs and the two
        // past outputs. The history then shifts one step, so the order of the four assignments
        // matters.
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Attack then exponential decay with time constant tau.
double env(double t, double attack, double tau) {
    // A negative time gives silence, which lets callers delay an envelope by passing t - start.
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    // After the linear attack the level falls by 1/e per tau, so at t = attack + tau it is about
    // 0.37.
    return std::exp(-(t - attack) / tau);
}

// Scales to the given peak (fraction of full scale) and quantises.
std::vector<std::int16_t> finish(const Buffer& b, double peak) {
    double m = 0;
    // Finds the largest magnitude so the clip can be normalised to the requested peak whatever its
    // raw loudness.
    for (double v : b) m = std::max(m, std::fabs(v));
    // A silent buffer gives k = 0, so the output is all zeros and there is no division by zero.
    // For example, with peak 0.8 and m = 0.5, k = 52427.2, and a sample of 0.5 becomes
    // lround(26213.6) = 26214.
    const double k = m > 0 ? peak * 32767.0 / m : 0.0;
    std::vector<std::int16_t> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        const long v = std::lround(b[i] * k);
        // Clamping to a symmetric range means -32768 is never written.
        out[i] = static_cast<std::int16_t>(std::clamp<long>(v, -32767, 32767));
    }
    return out;
}

// Short fade at both ends so a clip never starts or stops on a jump.
void fade_ends(Buffer& b, double in_s, double out_s) {
    // Both fade lengths are capped at the buffer size, so a clip shorter than its fade is faded
    // over its whole length without indexing past it.
    const int fi = std::min<int>(samples_for(in_s), static_cast<int>(b.size()));
    const int fo = std::min<int>(samples_for(out_s), static_cast<int>(b.size()));
    // Sample 0 is multiplied by 0 and sample fi - 1 by (fi - 1) / fi, giving a linear ramp up.
    for (int i = 0; i < fi; ++i) b[static_cast<std::size_t>(i)] *= static_cast<double>(i) / fi;
    // The ramp is mirrored from the end, so the last sample is multiplied by 0. For example, 0.01
    // s gives fo = 221, and the 221st sample from the end keeps 220/221 of its value.
    for (int i = 0; i < fo; ++i) b[b.size() - 1 - static_cast<std::size_t>(i)] *= static_cast<double>(i) / fo;
}

// ---------------------------------------------------------------- block materials

// One material hit: `seconds` long, `hits` grains (gravel and sand crunch in several).
Buffer material(const std::string& mat, double seconds, MT19937& g) {
    const int n = samples_for(seconds);
    Buffer b(static_cast<std::size_t>(n), 0.0);
    // Decay times scale with length: a 0.2 s dig gives scale 1, and a 0.1 s step gives 0.5, which
    // halves every scaled tau.
    const double scale = seconds / 0.2;  // steps are shorter and snappier than digs
    // The material is chosen by string comparison; a name that matches none of the branches,
    // "glass" included, falls through to the last branch.
    if (mat == "stone") {
        // One draw picks a centre between 2400 and 2700 Hz before the loop, so each clip rings at
        // a slightly different pitch.
        Biquad bp = Biquad::bandpass(2400 + 300 * g.random(), 1.2), hp = Biquad::highpass(600, 0.7);
        for (int i = 0; i < n; ++i) {
            const double t = i / SR;
            // High-passed band noise plus a 520 Hz sine ping that decays faster than the noise.
            b[static_cast<std::size_t>(i)] = hp(bp(noise(g))) * env(t, 0.001, 0.035 * scale) +
                                             0.4 * std::sin(2 * PI * 520 * t) * env(t, 0.001, 0.02 * scale);
        }
    } else if (mat == "wood") {
        Biquad bp = Biquad::bandpass(700 + 80 * g.random(), 2.0);
        // The base pitch is drawn once, between 170 and 190 Hz; the second sine at 2.4 times it
        // gives an inharmonic knock.
        const double f0 = 170 + 20 * g.random();
        for (int i = 0; i < n; ++i) {
            const double t = i / SR;
            b[static_cast<std::size_t>(i)] = 0.7 * std::sin(2 * PI * f0 * t) * env(t, 0.002, 0.05 * scale) +
                                             0.35 * std::sin(2 * PI * f0 * 2.4 * t) * env(t, 0.002, 0.03 * scale) +
                                             0.8 * bp(noise(g)) * env(t, 0.001, 0.03 * scale);
        }
    } else if (mat == "grass" || mat == "sand") {
        const bool grass = mat == "grass";
        Biquad bp = Biquad::bandpass(grass ? 3600 : 1900, grass ? 0.7 : 0.9);
        Biquad lp = Biquad::lowpass(grass ? 7000 : 4200, 0.7);
        double crackle = 0;
        for (int i = 0; i < n; ++i) {
            const double t = i / SR;
            // Each sample may restart the crackle with a small chance; this draw comes before the
            // noise draw, so both interleave in g's sequence.
            if (g.random() < (grass ? 0.004 : 0.008)) crackle = 1.0;
            // The crackle decays by 0.995 per sample and halves in about 138 samples (around 6
            // ms), which gives short bursts of extra loudness.
            crackle *= 0.995;
            b[static_cast<std::size_t>(i)] = lp(bp(noise(g))) * (0.55 + 0.45 * crackle) * env(t, 0.008, 0.07 * scale);
        }
    } else if (mat == "gravel") {
        Biquad bp = Biquad::bandpass(1300, 0.9), lp = Biquad::lowpass(3500, 0.7);
        const int grains = 7;
        std::vector<double> at;
        at.push_back(0.0);
        // The first grain is fixed at t = 0; the other six start at random times within the first
        // 75% of the clip.
        for (int k = 1; k < grains; ++k) at.push_back(seconds * 0.75 * g.random());
        for (int i = 0; i < n; ++i) {
            const double t = i / SR;
            double e = 0;
            // Each grain adds its own 12 ms burst, unscaled by length, so grains that overlap
            // stack up.
            for (double s : at) e += env(t - s, 0.001, 0.012);
            b[static_cast<std::size_t>(i)] = lp(bp(noise(g))) * e * env(t, 0.002, 0.09 * scale);
        }
    } else if (mat == "cloth") {
        // Two lowpasses in series remove more of the high end than one would, leaving a dull
        // rustle.
        Biquad lp = Biquad::lowpass(520, 0.7), lp2 = Biquad::lowpass(700, 0.7);
        for (int i = 0; i < n; ++i) {
            const double t = i / SR;
            b[static_cast<std::size_t>(i)] = lp2(lp(noise(g))) * env(t, 0.012, 0.06 * scale);
        }
    } else {  // glass: bright decaying partials
        const double partials[4] = {2100, 3170, 4630, 5790};
        double phase[4];
        // Random starting phases, drawn before the loop, vary the onset of each clip.
        for (double& p : phase) p = 2 * PI * g.random();
        Biquad hp = Biquad::highpass(4000, 0.7);
        for (int i = 0; i < n; ++i) {
            const double t = i / SR;
            double v = 0;
            // Higher partials fade faster and start quieter: for k = 3 the tau is 0.045 * scale
            // and the amplitude is divided by 2.2.
            for (int k = 0; k < 4; ++k) v += std::sin(2 * PI * partials[k] * t + phase[k]) * env(t, 0.001, (0.09 - 0.015 * k) * scale) / (1 + 0.4 * k);
            // A short high-passed noise tick on the attack; its 10 ms tau is not scaled by length.
            b[static_cast<std::size_t>(i)] = v + 0.6 * hp(noise(g)) * env(t, 0.0005, 0.01);
        }
    }
    // Fades apply to every material branch, so no clip starts or stops on a jump.
    fade_ends(b, 0.001, 0.01);
    return b;
}

// ---------------------------------------------------------------- effects

Buffer bow(MT19937& g) {
    // Plucked string (a delay line with an averaging filter) and the whoosh of the arrow.
    const int n = samples_for(0.5);
    Buffer b(static_cast<std::size_t>(n), 0.0);
    // A delay line of 147 samples gives a pitch of 22050 / 147 = 150 Hz.
    const int period = static_cast<int>(SR / 150.0);
    Buffer line(static_cast<std::size_t>(period));
    // Noise fills the line before any output is produced; this first excites the string.
    for (double& v : line) v = noise(g);
    Biquad whoosh = Biquad::bandpass(1200, 0.8);
    for (int i = 0; i < n; ++i) {
        const double t = i / SR;
        const std::size_t k = static_cast<std::size_t>(i % period);
        const double out = line[k];
        // Each pass averages a sample with its neighbour and loses 0.6% on top. The high
        // frequencies die first, which makes the pluck ring and fade.
        line[k] = 0.994 * 0.5 * (line[k] + line[(k + 1) % static_cast<std::size_t>(period)]);
        // The whoosh envelope starts 20 ms after the pluck.
        b[static_cast<std::size_t>(i)] = out * env(t, 0.001, 0.15) + 0.5 * whoosh(noise(g)) * env(t - 0.02, 0.03, 0.06);
    }
    fade_ends(b, 0.001, 0.02);
    return b;
}

Buffer pop() {
    const int n = samples_for(0.12);
    Buffer b(static_cast<std::size_t>(n));
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / SR;
        // The frequency rises linearly from 420 Hz to 1520 Hz over the 0.12 s clip.
        const double f = 420 + 1100 * (t / 0.12);
        // The phase is summed sample by sample rather than computed as sin(2*pi*f*t), so the wave
        // stays continuous while f changes.
        phase += 2 * PI * f / SR;
        b[static_cast<std::size_t>(i)] = std::sin(phase) * env(t, 0.004, 0.04);
    }
    fade_ends(b, 0.001, 0.01);
    return b;
}

Buffer eat(MT19937& g) {
    const int n = samples_for(0.55);
    Buffer b(static_cast<std::size_t>(n), 0.0);
    Biquad bp = Biquad::bandpass(1500, 0.9), lp = Biquad::lowpass(4000, 0.7);
    for (int i = 0; i < n; ++i) {
        const double t = i / SR;
        double e = 0;
        // Three bites start at 0, 0.18 and 0.36 s, each heard for 0.14 s.
        for (double s : {0.0, 0.18, 0.36}) {
            const double dt = t - s;
            // The 5% draw is only made inside a bite window; when it hits, that sample gets gain
            // 1.0 instead of 0.6, which adds grit.
            if (dt >= 0 && dt < 0.14) e += env(dt, 0.004, 0.035) * (0.6 + 0.4 * (g.random() < 0.05 ? 1.0 : 0.0));
        }
        b[static_cast<std::size_t>(i)] = lp(bp(noise(g))) * e;
    }
    fade_ends(b, 0.001, 0.01);
    return b;
}

// A falling tone with a little growl: hurt is short, death long and lower.
Buffer falling(double seconds, double f0, double f1, double growl, MT19937& g) {
    const int n = samples_for(seconds);
    Buffer b(static_cast<std::size_t>(n));
    double phase = 0;
    Biquad lp = Biquad::lowpass(1800, 0.7);
    for (int i = 0; i < n; ++i) {
        const double t = i / SR, u = t / seconds;
        // An exponential glide from f0 to f1 as u goes from 0 to 1, with a 3% vibrato at 9 Hz. For
        // death at u = 0.5 the pitch is 420 * sqrt(110/420), about 215 Hz.
        const double f = f0 * std::pow(f1 / f0, u) * (1 + 0.03 * std::sin(2 * PI * 9 * t));
        phase += 2 * PI * f / SR;
        // The second and third harmonics at lower levels give a rounder, voice-like tone.
        const double tone = std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase);
        // The growl noise is mixed in before the lowpass, so it is softened with the tone. The
        // decay tau is 45% of the clip length.
        b[static_cast<std::size_t>(i)] = lp(tone + growl * noise(g)) * env(t, 0.01, seconds * 0.45);
    }
    fade_ends(b, 0.002, 0.03);
    return b;
}

Buffer explode(MT19937& g) {
    const int n = samples_for(1.5);
    Buffer b(static_cast<std::size_t>(n));
    Biquad lp = Biquad::lowpass(700, 0.7), lp2 = Biquad::lowpass(300, 0.7);
    for (int i = 0; i < n; ++i) {
        const double t = i / SR;
        const double v = noise(g);
        // The same noise sample feeds two lowpasses, so the blast is heavy in low frequencies. The
        // added rumble sine's frequency term falls from 58 and stops changing at 48 after 0.5 s.
        b[static_cast<std::size_t>(i)] = (lp(v) * 0.8 + lp2(v) * 1.6) * env(t, 0.004, 0.32) +
                                         0.9 * std::sin(2 * PI * (58 - 20 * std::min(t, 0.5)) * t) * env(t, 0.003, 0.18);
    }
    fade_ends(b, 0.001, 0.1);
    return b;
}

Buffer fuse(MT19937& g) {
    const double seconds = 1.5;
    const int n = samples_for(seconds);
    Buffer b(static_cast<std::size_t>(n));
    double crackle = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / SR, u = t / seconds;
        // A sparse crackle that restarts on 0.3% of samples and decays by 0.993 per sample.
        if (g.random() < 0.003) crackle = 1.0;
        crackle *= 0.993;
        // The level ramps from 0.2 at the start to full at u = 0.2, which is 0.3 s into the clip.
        b[static_cast<std::size_t>(i)] = noise(g) * (0.35 + 0.65 * crackle) * std::min(1.0, u * 4 + 0.2);
    }
    // A band that sweeps upward: the filter is re-tuned in short blocks.
    Buffer out(b.size());
    Biquad f = Biquad::bandpass(1500, 1.0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // The filter is retuned every 256 samples, about 11.6 ms, rather than every sample.
        if (i % 256 == 0) {
            const double u = static_cast<double>(i) / static_cast<double>(b.size());
            // The centre frequency rises linearly from 1500 Hz at the start towards 5000 Hz at the
            // end.
            Biquad nf = Biquad::bandpass(1500 + 3500 * u, 1.0);
            // The old history is copied into the new filter so the output continues smoothly
            // instead of restarting from zero state.
            nf.x1 = f.x1;
            nf.x2 = f.x2;
            nf.y1 = f.y1;
            nf.y2 = f.y2;
            f = nf;
        }
        out[i] = f(b[i]);
    }
    fade_ends(out, 0.01, 0.05);
    return out;
}

Buffer click(MT19937& g) {
    // 441 samples.
    const int n = samples_for(0.02);
    Buffer b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / SR;
        // A 1900 Hz tone with some noise, decaying with a 4 ms tau.
        b[static_cast<std::size_t>(i)] = (std::sin(2 * PI * 1900 * t) + 0.3 * noise(g)) * env(t, 0.0003, 0.004);
    }
    fade_ends(b, 0.0002, 0.003);
    return b;
}

Buffer thunder(MT19937& g) {
    const double seconds = 3.6;
    const int n = samples_for(seconds);
    Buffer b(static_cast<std::size_t>(n));
    Biquad lp = Biquad::lowpass(260, 0.7), lp2 = Biquad::lowpass(160, 0.7), hp = Biquad::highpass(1500, 0.7);
    std::vector<std::pair<double, double>> swells;  // (start, strength)
    // Ten draws before the loop: for each of the five swells, a start time between 0.05 and 1.85 s
    // and a strength between 0.5 and 1.
    for (int k = 0; k < 5; ++k) swells.emplace_back(0.05 + 1.8 * g.random(), 0.5 + 0.5 * g.random());
    for (int i = 0; i < n; ++i) {
        const double t = i / SR;
        double e = 0;
        for (auto [s, a] : swells) e += a * env(t - s, 0.08, 0.6);
        const double v = noise(g);
        // A low rumble, shaped by the summed swells and an overall 1.4 s decay, plus a short
        // high-passed crack at the very start.
        b[static_cast<std::size_t>(i)] = lp2(lp(v)) * 3.0 * e * env(t, 0.01, 1.4) + 0.5 * hp(v) * env(t, 0.002, 0.05);
    }
    fade_ends(b, 0.002, 0.3);
    return b;
}

// Steady rain: filtered noise with a slow swell, cross-faded so the end runs into the start.
Buffer rain(MT19937& g) {
    // Renders 6 s plus 0.5 s extra; the extra tail is blended into the start so the loop has no
    // seam.
    const int len = samples_for(6.0), fade = samples_for(0.5);
    Buffer x(static_cast<std::size_t>(len + fade));
    Biquad hp = Biquad::highpass(500, 0.7), lp = Biquad::lowpass(5500, 0.7), drops = Biquad::bandpass(3000, 3.0);
    double patter = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / SR;
        // A raindrop burst starts on 0.15% of samples, at a random strength between 0.6 and 1.
        if (g.random() < 0.0015) patter = 0.6 + 0.4 * g.random();
        patter *= 0.996;
        const double v = noise(g);
        // A slow 3 s swell modulates the main noise. Both filters read the same noise sample v.
        x[i] = lp(hp(v)) * (0.8 + 0.1 * std::sin(2 * PI * t / 3.0)) + drops(v) * patter;
    }
    Buffer b(static_cast<std::size_t>(len));
    for (int i = 0; i < len; ++i) {
        double v = x[static_cast<std::size_t>(i)];
        if (i < fade) {
            const double a = static_cast<double>(i) / fade;
            // An equal-power crossfade. At i = 0, a = 0, so the loop starts with x[len], the
            // sample that directly follows the last output sample x[len - 1]; by i = fade the
            // sound has handed over fully to x[fade]. No fade_ends is applied, because the ends
            // must join.
            v = std::sqrt(a) * x[static_cast<std::size_t>(i)] + std::sqrt(1 - a) * x[static_cast<std::size_t>(len + i)];
        }
        b[static_cast<std::size_t>(i)] = v;
    }
    return b;
}

// ---------------------------------------------------------------- music

// A calm tune: a soft bell-like melody over slow low notes on a pentatonic scale, with echoes.
Buffer calm(MT19937& g, double seconds, double root_hz, double bpm) {
    const int n = samples_for(seconds);
    Buffer b(static_cast<std::size_t>(n), 0.0);
    // Semitone offsets of the five scale degrees within an octave.
    static const int PENTA[5] = {0, 2, 4, 7, 9};
    auto freq = [&](int degree) {  // degree over several octaves of the scale
        // Floor division, so negative degrees step down whole octaves. Degree -2 gives octave -1
        // and step 3, that is root * 2^(-1 + 7/12); degree 7 gives octave 1 and step 2.
        const int octave = degree >= 0 ? degree / 5 : -((-degree + 4) / 5);
        const int step = degree - octave * 5;
        return root_hz * std::pow(2.0, octave + PENTA[step] / 12.0);
    };
    auto note = [&](double start, double f, double amp, double decay, double length) {
        // Notes are added on top of what is already in b, and cut off at the end of the buffer.
        const int s0 = samples_for(start), s1 = std::min(n, samples_for(start + length));
        for (int i = s0; i < s1; ++i) {
            const double t = (i - s0) / SR;
            // Besides the attack/decay, each note tapers to zero over the last 0.3 s of its
            // length, so it never ends on a jump.
            const double e = env(t, 0.03, decay) * std::min(1.0, (start + length - i / SR) / 0.3);
            const double w = 2 * PI * f * t;
            b[static_cast<std::size_t>(i)] += amp * e * (std::sin(w) + 0.2 * std::sin(2 * w) + 0.05 * std::sin(3 * w));
        }
    };
    const double beat = 60.0 / bpm;
    const int chords[4] = {0, 3, 4, 2};  // scale degrees of the low notes, one per bar
    // The melody starts one scale octave above the root, at degree 5 or higher.
    int degree = 5 + static_cast<int>(g.randint(0, 4));
    int bar = 0;
    // Bars are 4 beats long, start at 0.5 s, and stop before a bar would reach the end. At 72 bpm
    // a bar lasts 3.33 s, so bars start at 0.5 through 27.17 s, nine bars in all.
    for (double t = 0.5; t < seconds - 4 * beat; t += 4 * beat, ++bar) {
        const int root = chords[bar % 4];
        // Each bar has a long low note one scale octave below its chord degree, and a quieter note
        // three degrees above it halfway through the bar.
        note(t, freq(root - 5), 0.30, 2.5, 4 * beat + 0.5);
        note(t + 2 * beat, freq(root - 2), 0.14, 2.0, 2 * beat + 0.5);
        for (int k = 0; k < 4; ++k) {
            // A rest skips that beat's remaining draws too, which shifts where later melody draws
            // fall in the sequence.
            if (g.random() < 0.22) continue;  // a rest now and then
            degree += static_cast<int>(g.randint(-2, 2));
            // The melody moves up to two degrees at a time and stays within degrees 4 to 11.
            degree = std::clamp(degree, 4, 11);
            const bool long_note = g.random() < 0.25;
            note(t + k * beat, freq(degree), 0.22, long_note ? 1.6 : 0.9, long_note ? 2 * beat + 0.6 : beat + 0.6);
        }
    }
    // Echo for a roomy, soft sound.
    const int delay = samples_for(beat * 0.75);
    // The loop reads b[i - delay] after earlier echoes have been added to it, so each repeat is
    // 0.3 times the previous one.
    for (int i = delay; i < n; ++i) b[static_cast<std::size_t>(i)] += 0.3 * b[static_cast<std::size_t>(i - delay)];
    Biquad lp = Biquad::lowpass(3000, 0.7);
    for (double& v : b) v = lp(v);
    // A 3 s fade-out lets each track end softly.
    fade_ends(b, 0.2, 3.0);
    return b;
}

}  // namespace

const std::vector<std::string>& sound_materials() {
    // The order here fixes the order of the dig and step clips in synthesize_clips.
    static const std::vector<std::string> m = {"wood", "grass", "sand", "gravel", "cloth", "glass", "stone"};
    return m;
}

std::vector<Clip> synthesize_clips() {
    std::vector<Clip> clips;
    // loops is only set for rain, the clip built to repeat without a seam.
    auto add = [&](const std::string& name, const Buffer& b, double peak, bool loops = false) {
        clips.push_back({name, finish(b, peak), loops});
    };
    for (const std::string& m : sound_materials()) {
        // Each clip has its own labelled generator, so changing one clip's draws does not shift
        // any other clip.
        MT19937 dig = labelled_rng("dig_" + m);
        add("dig_" + m, material(m, 0.2, dig), 0.8);
        MT19937 step = labelled_rng("step_" + m);
        add("step_" + m, material(m, 0.1, step), 0.6);
    }
    MT19937 g = labelled_rng("bow");
    add("bow", bow(g), 0.8);
    // pop uses no noise, so it takes no generator.
    add("pop", pop(), 0.7);
    g = labelled_rng("eat");
    add("eat", eat(g), 0.7);
    g = labelled_rng("hurt");
    add("hurt", falling(0.28, 560, 300, 0.15, g), 0.75);
    g = labelled_rng("death");
    add("death", falling(0.8, 420, 110, 0.2, g), 0.75);
    g = labelled_rng("explode");
    add("explode", explode(g), 0.9);
    g = labelled_rng("fuse");
    add("fuse", fuse(g), 0.6);
    g = labelled_rng("click");
    add("click", click(g), 0.6);
    g = labelled_rng("thunder");
    add("thunder", thunder(g), 0.9);
    g = labelled_rng("rain");
    add("rain", rain(g), 0.5, true);
    g = labelled_rng("calm1");
    add("calm1", calm(g, 32.0, 261.63, 72), 0.45);
    g = labelled_rng("calm2");
    add("calm2", calm(g, 32.0, 220.0, 64), 0.45);
    g = labelled_rng("calm3");
    add("calm3", calm(g, 32.0, 196.0, 80), 0.45);
    return clips;
}

std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, int sample_rate) {
    std::vector<std::uint8_t> out;
    // The 44-byte header plus two bytes per sample.
    out.reserve(44 + samples.size() * 2);
    auto u32 = [&](std::uint32_t v) {
        // Writes the least significant byte first, as RIFF requires.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* s) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(s[k]));
    };
    // The data chunk size in bytes: two per mono 16-bit sample.
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size counts everything after its own 8-byte header: the 36 bytes of WAVE tag, fmt
    // chunk and data chunk header, plus the data.
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    // The fmt chunk body is 16 bytes for plain PCM.
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(sample_rate));
    // Byte rate and block align follow from mono 16-bit: 2 bytes per frame.
    u32(static_cast<std::uint32_t>(sample_rate) * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(data);
    // Casting to unsigned keeps the two's complement bit pattern that the WAV file stores.
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace tv::art
