#version 400 core

in vec2 varTextCoordinate;

uniform sampler2D uniPlaceHolder;

out vec4 fragColor;

void main()
{
    fragColor = texture(uniPlaceHolder, varTextCoordinate);
}
