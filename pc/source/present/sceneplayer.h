// The scene-script player: runs a scene script's actor stream (actors'
// animations, walks and places, the ball, sound cues and events) and a
// camera stream (the scripted camera record) frame by frame for the
// cut-scene clock. A live scene plays both; the automatic replay plays a
// camera stream alone, its objects taken from the replay frame.
//
// Streams are frame groups {i16 frame; u16 count} of commands {u16 opcode;
// operands}; a group runs when the scene's frame reaches its number, and a
// group whose frame is never reached holds back every later one. A command
// cut short by the stream's end ends the stream.
#pragma once
#include <cstdint>

// The actor stream's group for the current frame, when it is due.
void CutScene_runStep();
// The camera stream's group for the current frame, when it is due.
void CutScene_runCameraFrame();
// One command at p of n bytes: its length (0 when cut short). The opcode
// decides which of the actor, ball, or cue and event commands it is.
int CutScene_runActorCommand(const uint8_t *p, int n);
int CutScene_runBallCommand(const uint8_t *p, int n);
int CutScene_runAudioCommand(const uint8_t *p, int n);
int CutScene_runCameraCommand(const uint8_t *p, int n);
// Starts a camera-only script for the replay: stream points at the camera
// stream's length word.
void CutScene_startScript(const void *stream);
// A script's heading (degrees 0..360) mirrored to the scene's end of the
// pitch, in heading units (1024 a turn).
int32_t CutScene_sceneHeading(int32_t degrees);
// The bytes a command of the actor or the camera stream takes.
int CutScene_actorCommandLength(int opcode);
int CutScene_cameraCommandLength(int opcode);
