#version 400 core

in vec2 varTextCoordinate;

uniform sampler2D uniVideoFrame;
uniform float uniBlurOffset[2];
uniform float uniBlurWeight[3];

out vec4 fragColor;

subroutine vec4 blur(vec4 frame, vec2 frameSize);
subroutine uniform blur applyBlur;

// Some drivers (software GL among them) run both directions whichever one is selected, so a
// direction only gives the step from one texel to the next along its axis, and main() samples
// once along it.
subroutine(blur) vec4 horizontalBlur(vec4 frame, vec2 frameSize)
{
    return vec4(1.0 / frameSize.x, 0.0, 0.0, 0.0);
}

subroutine(blur) vec4 verticalBlur(vec4 frame, vec2 frameSize)
{
    return vec4(0.0, 1.0 / frameSize.y, 0.0, 0.0);
}

// Five taps: the centre and two linearly interpolated pairs on each side.
void main()
{
    vec2 size = vec2(textureSize(uniVideoFrame, 0));
    vec4 frame = texture(uniVideoFrame, varTextCoordinate) * uniBlurWeight[0];
    vec2 step = applyBlur(frame, size).xy;
    vec2 o0 = step * uniBlurOffset[0];
    vec2 o1 = step * uniBlurOffset[1];
    frame += texture(uniVideoFrame, varTextCoordinate + o0) * uniBlurWeight[1];
    frame += texture(uniVideoFrame, varTextCoordinate - o0) * uniBlurWeight[1];
    frame += texture(uniVideoFrame, varTextCoordinate + o1) * uniBlurWeight[2];
    frame += texture(uniVideoFrame, varTextCoordinate - o1) * uniBlurWeight[2];
    fragColor = frame;
}
