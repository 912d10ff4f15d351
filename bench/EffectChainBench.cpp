#include "dsp/DelayProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/ReverbProcessor.h"
#include "engine/MasterLimiter.h"
#include "support/RealtimeThread.h"
#include "support/RenderMeter.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <optional>
#include <vector>

extern char** environ;

// A classic file-processing chain built from the program's own stages: a
// tape echo (375 ms, half feedback), the spring reverb, four parametric
// bands (+3 dB at 100 Hz, -2 dB at 1 kHz, +2 dB at 5 kHz, +1 dB at 10 kHz,
// Q 1) with steep shelves standing for a 30 Hz high-pass and a 16 kHz
// low-pass, and the limiter, run over two minutes of 48 kHz stereo pink
// noise in blocks of 64, 256 and 1024 frames. Counters: `rtf` (seconds of
// audio per second of CPU) and `samples_per_s`.
//
// effectChainAgainstSox runs the same chain on the same noise, written to a
// WAV file, through sox when it is installed, and reports the program's
// chain against it: `sox_rtf` (seconds of audio per second of sox's CPU,
// reading and writing the file included) and `ratio` (the program's `rtf`
// over sox's).
namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 120.0;

// Pink noise from white through a fixed set of one-pole sections, seeded.
juce::AudioBuffer<float> pinkNoise (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::Random r (11);
    for (int ch = 0; ch < 2; ++ch)
    {
        float p0 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0;
        auto* out = b.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
        {
            const float w = r.nextFloat() * 2.0f - 1.0f;
            p0 = 0.99886f * p0 + w * 0.0555179f;
            p1 = 0.99332f * p1 + w * 0.0750759f;
            p2 = 0.96900f * p2 + w * 0.1538520f;
            p3 = 0.86650f * p3 + w * 0.3104856f;
            p4 = 0.55000f * p4 + w * 0.5329522f;
            p5 = -0.7616f * p5 - w * 0.0168980f;
            out[i] = 0.11f * (p0 + p1 + p2 + p3 + p4 + p5 + p6 + w * 0.5362f);
            p6 = w * 0.115926f;
        }
    }
    return b;
}

struct ChainResult
{
    double rtf = 0.0;
    double samplesPerSecond = 0.0;
    double seconds = 0.0;
};

ChainResult runChain (const juce::AudioBuffer<float>& source, int block)
{
    DelayProcessor echo;
    echo.delayMs.store (375.0f);
    echo.feedback.store (0.5f);
    echo.mix.store (0.7f);
    echo.prepare (rate);

    ReverbProcessor reverb;
    reverb.prepare (rate, block);

    EQProcessor eq;
    const EqBand bands[] { { EqBand::lowShelf, 30.0f, -24.0f, 0.707f, true },  { EqBand::peak, 100.0f, 3.0f, 1.0f, true },
                           { EqBand::peak, 1000.0f, -2.0f, 1.0f, true },       { EqBand::peak, 5000.0f, 2.0f, 1.0f, true },
                           { EqBand::peak, 10000.0f, 1.0f, 1.0f, true },       { EqBand::highShelf, 16000.0f, -24.0f, 0.707f, true } };
    for (size_t i = 0; i < std::size (bands); ++i)
        eq.bands[i] = bands[i];
    for (size_t i = std::size (bands); i < eq.bands.size(); ++i)
        eq.bands[i].enabled = false;
    eq.prepare (rate);

    MasterLimiter limiter;
    limiter.prepare (rate);

    juce::AudioBuffer<float> io (2, block);
    vxm::bench::RenderMeter meter (rate, block);
    for (int done = 0; done + block <= source.getNumSamples(); done += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            io.copyFrom (ch, 0, source, ch, done, block);
        meter.begin();
        juce::dsp::AudioBlock<float> b (io);
        echo.processInput (b, false, 1.0f);
        echo.process (b);
        reverb.addToInput (io, block, 0.5f);
        reverb.processStage (io.getArrayOfWritePointers(), 2, 0, block);
        eq.applyPendingCoefficients (false);
        eq.process (io.getArrayOfWritePointers(), 2, 0, block);
        limiter.process (io.getWritePointer (0), io.getWritePointer (1), block);
        meter.end (block);
    }
    return { meter.realTimeFactor(), meter.samplesPerSecond(), meter.meanBlockSeconds() * (double) meter.blocksRendered() };
}

void effectChain (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto source = pinkNoise ((int) (seconds * rate));

    const vxm::bench::ScopedRealtime realtime (80);
    for (auto _ : state)
    {
        const auto r = runChain (source, block);
        state.SetIterationTime (r.seconds);
        state.counters["rtf"] = r.rtf;
        state.counters["samples_per_s"] = r.samplesPerSecond;
    }
    state.counters["realtime_thread"] = realtime.isRealtime() ? 1 : 0;
}

// The noise as a 32-bit float WAV in the temp folder, deleted with it, and
// read back so that both chains take the very same samples.
struct NoiseFile
{
    NoiseFile()
    {
        const auto noise = pinkNoise ((int) (seconds * rate));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (in), rate, 2, 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()))
            return;
        writer.reset();

        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.createInputStream().release(), true));
        if (reader == nullptr)
            return;
        audio.setSize (2, (int) reader->lengthInSamples);
        ok = reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    ~NoiseFile()
    {
        in.deleteFile();
        out.deleteFile();
    }

    juce::File in = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vexmoor_bench_noise", ".wav");
    juce::File out = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vexmoor_bench_chain", ".wav");
    juce::AudioBuffer<float> audio;
    bool ok = false;
};

struct OutsideRun
{
    bool installed = false;
    juce::String failure;
    double cpuSeconds = 0.0;
};

double cpuOf (const rusage& u)
{
    return (double) u.ru_utime.tv_sec + (double) u.ru_utime.tv_usec * 1.0e-6 + (double) u.ru_stime.tv_sec
         + (double) u.ru_stime.tv_usec * 1.0e-6;
}

// One run of sox over the file, found on PATH and started without a shell.
// It inherits this thread's scheduling and cores, so it runs as the
// program's chain does. Its CPU time, user and system, comes from wait4.
OutsideRun runSox (const NoiseFile& file)
{
    const std::vector<std::string> args { "sox",       file.in.getFullPathName().toStdString(), file.out.getFullPathName().toStdString(),
                                          "echos",     "0.8", "0.7", "375", "0.5", "750", "0.3",
                                          "reverb",    "50", "50", "100",
                                          "equalizer", "100", "1q", "3",
                                          "equalizer", "1000", "1q", "-2",
                                          "equalizer", "5000", "1q", "2",
                                          "equalizer", "10000", "1q", "1",
                                          "highpass",  "30",
                                          "lowpass",   "16000",
                                          "compand",   "0.005,0.1", "-60,-60,-6,-3" };
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    OutsideRun run;
    pid_t pid = 0;
    const int spawned = posix_spawnp (&pid, "sox", nullptr, nullptr, argv.data(), environ);
    if (spawned == ENOENT)
        return run;
    run.installed = true;
    if (spawned != 0)
    {
        run.failure = "could not start sox: " + juce::String (std::strerror (spawned));
        return run;
    }

    int status = 0;
    rusage usage {};
    pid_t waited = 0;
    do
        waited = wait4 (pid, &status, 0, &usage);
    while (waited < 0 && errno == EINTR);
    if (waited != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        run.failure = "sox failed on the noise file";
    else if (file.out.getSize() <= 0)
        run.failure = "sox wrote nothing";
    else
        run.cpuSeconds = cpuOf (usage);
    return run;
}

// sox's fastest of three runs, measured once for all block sizes.
const OutsideRun& soxRun (const NoiseFile& file)
{
    static const OutsideRun best = [&file] {
        const vxm::bench::ScopedRealtime realtime (80);
        OutsideRun fastest;
        for (int i = 0; i < 3; ++i)
        {
            auto r = runSox (file);
            if (! r.installed || r.failure.isNotEmpty())
                return r;
            if (! fastest.installed || r.cpuSeconds < fastest.cpuSeconds)
                fastest = r;
        }
        return fastest;
    }();
    return best;
}

void effectChainAgainstSox (benchmark::State& state)
{
    static const NoiseFile file;
    if (! file.ok)
    {
        state.SkipWithError ("could not write the noise file");
        return;
    }
    const auto& sox = soxRun (file);
    if (! sox.installed)
    {
        state.SkipWithError ("sox is not installed: comparison skipped");
        return;
    }
    if (sox.failure.isNotEmpty() || sox.cpuSeconds <= 0.0)
    {
        state.SkipWithError (sox.failure.isNotEmpty() ? sox.failure.toRawUTF8() : "sox took no measurable time");
        return;
    }

    const int block = (int) state.range (0);
    const double soxRtf = seconds / sox.cpuSeconds;
    const vxm::bench::ScopedRealtime realtime (80);
    for (auto _ : state)
    {
        const auto r = runChain (file.audio, block);
        state.SetIterationTime (r.seconds);
        state.counters["rtf"] = r.rtf;
        state.counters["sox_rtf"] = soxRtf;
        state.counters["ratio"] = r.rtf / soxRtf;
    }
    state.counters["realtime_thread"] = realtime.isRealtime() ? 1 : 0;
}
} // namespace

BENCHMARK (effectChain)->Arg (64)->Arg (256)->Arg (1024)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (effectChainAgainstSox)->Arg (64)->Arg (256)->Arg (1024)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
