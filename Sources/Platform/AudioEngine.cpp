/*
 * Sets up the QObject base; playback is left to subclasses.
 */
#include "Platform/AudioEngine.h"

AudioEngine::AudioEngine(QObject *parent)
    : QObject(parent)
{
}

AudioEngine::~AudioEngine() = default;
