#version 400 core

in vec2 varTextCoordinate;

uniform sampler2D uniVideoFrame;
uniform float uniBlurOffset[2];
uniform float uniBlurWeight[3];

out vec4 fragColor;

subroutine vec4 blur(vec4 frame, vec2 frameSize);
subroutine uniform blur applyBlur;

// Five taps: the centre and two linearly interpolated pairs on each side.
vec4 blurAlong(vec4 frame, vec2 step)
{
    vec2 o0 = step * uniBlurOffset[0];
    vec2 o1 = step * uniBlurOffset[1];
    frame += texture(uniVideoFrame, varTextCoordinate + o0) * uniBlurWeight[1];
    frame += texture(uniVideoFrame, varTextCoordinate - o0) * uniBlurWeight[1];
    frame += texture(uniVideoFrame, varTextCoordinate + o1) * uniBlurWeight[2];
    frame += texture(uniVideoFrame, varTextCoordinate - o1) * uniBlurWeight[2];
    return frame;
}

subroutine(blur) vec4 horizontalBlur(vec4 frame, vec2 frameSize)
{
    return blurAlong(frame, vec2(1.0 / frameSize.x, 0.0));
}

subroutine(blur) vec4 verticalBlur(vec4 frame, vec2 frameSize)
{
    return blurAlong(frame, vec2(0.0, 1.0 / frameSize.y));
}

void main()
{
    vec2 size = vec2(textureSize(uniVideoFrame, 0));
    vec4 frame = texture(uniVideoFrame, varTextCoordinate) * uniBlurWeight[0];
    fragColor = applyBlur(frame, size);
}
