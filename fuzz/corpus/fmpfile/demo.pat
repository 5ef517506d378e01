FMP_Sequence demo =
{
	"demo",
	7,
	3,
	250,
};
FMP_Object * demo_objects [3] =
{
	&coach,
	&spot,
	&fcam0,
};
FMP_Object coach =
{
	"coach",
	0,
	-1,
	coach_pos,
	coach_pos_t,
	NULL,
	coach_pos_h,
	coach_path,
	coach_path_t,
	NULL,
	NULL,
	coach_cmd,
	NULL,
	NULL,
	NULL,
};
FMP_Object spot =
{
	"spot",
	0,
	-1,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	spot_str,
	coach_path_t,
	bogus_never_read,
};
FMP_Object fcam0 =
{
	"fcam0_Wide",
	2,
	1,
	coach_pos,
	coach_pos_t,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	fcam0_cd,
};
FMP_Pos3 coach_pos [2] =
{
	0.000000f, 150.000000f, -900.000000f,
	300.000000f, 120.000000f, -700.000000f,
};
FMP_Time coach_pos_t [3] =
{
	0,
	250,
	-1,
};
FMP_Bezier3 coach_pos_h [2] =
{
	0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 150.0f, -900.0f,
	0.0f, 0.0f, 200.0f, 120.0f, -700.0f, 0.0f, 0.0f, 0.0f,
};
float coach_path [2] =
{
	0.000000f,
	1.000000f,
};
FMP_Time coach_path_t [3] =
{
	0,
	250,
	-1,
};
char coach_cmd [60] =
"SET_MODEL_FILE(cm01,0)\nSET_LIGHTING(ON)"
;
char* spot_str [2] =
{
	"one",
	"two",
};
FMP_CameraData fcam0_cd =
{
	fov_k,
	coach_path_t,
	NULL,
	NULL,
};
float fov_k [2] =
{
	45.0f,
	30.0f,
};
